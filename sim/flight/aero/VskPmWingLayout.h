#pragma once
// Cuts a whole wing, described by a few spanwise stations, its control
// boundaries and an optional spoiler, into trapezoidal strips: one wing
// panel per strip for the right half and, unless switched off, its mirror
// image for the left half. A strip ends at the next station, control
// boundary or spoiler end, whichever comes first.

class KbxCfgFile;
class VskPmAeroModel;

namespace VskPmWingLayout {

// Reads the rest of a wing block (its opening line consumed) and appends
// the generated panels to the model. False on an inconsistent wing; a file
// that ends inside the block generates nothing and succeeds.
bool run(KbxCfgFile& cfg, VskPmAeroModel& model);

}  // namespace VskPmWingLayout
