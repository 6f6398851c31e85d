/*
 * Gives a plain entry a select() that only logs its text.
 */
#include "menus/VskMenuItem.h"

#include <iostream>

VskMenuItem::~VskMenuItem() = default;

void VskMenuItem::select() { std::cerr << "Selected item: " << text_ << "\n"; }
