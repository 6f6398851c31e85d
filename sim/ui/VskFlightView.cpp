/*
 * Defines the interface's destructor and a default sendChatMessage() that takes no text.
 */
#include "VskFlightView.h"

VskFlightView::~VskFlightView() = default;

bool VskFlightView::sendChatMessage(char const*) { return false; }
