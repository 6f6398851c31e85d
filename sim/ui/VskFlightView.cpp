#include "VskFlightView.h"

VskFlightView::~VskFlightView() = default;
