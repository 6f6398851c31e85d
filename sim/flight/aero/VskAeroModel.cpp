#include "aero/VskAeroModel.h"

VskAeroModel::~VskAeroModel() = default;

NyxGroup* VskAeroModel::getForceVisual(NyxScene*) { return nullptr; }
