/*
 * The virtual destructor is defined here, out of line.
 */
#include "CDlgItem.h"

CDlgItem::~CDlgItem() = default;
