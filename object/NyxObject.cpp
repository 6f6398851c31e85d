/*
 * Both defaults report failure, so writeObject returns -1 for a class that does not override save.
 */
#include "NyxObject.h"

bool NyxObject::load(NyxObjectIO&) { return false; }

bool NyxObject::save(NyxObjectIO&) const { return false; }
