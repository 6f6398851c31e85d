#include "aero/VskAeroModel.h"

VskAeroModel::~VskAeroModel() = default;

NyxGroup* VskAeroModel::getForceVisual(NyxScene*) { return nullptr; }

void VskAeroModel::breakPart(std::string const&, VskAircraft&) {}
