#pragma once
// One entry of a popup menu: its text (and an optional prefix drawn in a
// column of its own) and what choosing it does. Set the texts before the
// entry is added: the menu measures them then. The menu that takes the
// entry deletes it.

#include <string>

class VskMenuItem {
public:
    VskMenuItem() = default;
    VskMenuItem(VskMenuItem const&) = delete;
    VskMenuItem& operator=(VskMenuItem const&) = delete;
    virtual ~VskMenuItem();

    // The base only says on standard error what was chosen.
    virtual void select();

    int tag_ = -1;  // the owner's; the menu never reads it
    std::string prefix_;
    std::string text_;
};
