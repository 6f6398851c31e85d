#include "VskFlightContext.h"

VskFlightContext::~VskFlightContext() = default;

bool VskFlightContext::isUserAircraft(VskAircraft const&) const { return false; }

bool VskFlightContext::isCockpitViewOf(VskAircraft const&) const { return false; }

bool VskFlightContext::isViewedAircraft(VskAircraft const& aircraft) const { return isUserAircraft(aircraft); }

void VskFlightContext::addHudMessage(std::string const&, VskColor4f const&, double, int) const {}

bool VskFlightContext::startGateOpen() const { return false; }

int VskFlightContext::startGateTime() const { return -1; }

bool VskFlightContext::thermalsShown() const { return false; }

AmxVector3d VskFlightContext::sunDirection() const { return AmxVector3d(0.0, 0.0, -1.0); }

double VskFlightContext::timeScale() const { return 1.0; }

void VskFlightContext::setTimeScale(double) const {}

void VskFlightContext::requestQuit() const {}

VskSearchBudget* VskFlightContext::searchBudget() const { return nullptr; }
