/*
 * Keeps the plain group's type code; visitors tell it apart through visitBillboard.
 */
#include "NyxBillboard.h"

#include "NyxNodeVisitor.h"

NyxBillboard::NyxBillboard(NyxScene* scene) : NyxGroup(scene) { name_ = "(Billboard)"; }

void NyxBillboard::accept(NyxNodeVisitor& visitor) { visitor.visitBillboard(*this); }
