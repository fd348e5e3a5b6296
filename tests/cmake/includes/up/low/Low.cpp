/*
 * Returns whatever High returns, so low depends on high here.
 */
#include "Low.h"
#include "High.h"

int Low()
{
    return High();
}
