/*
 * Returns whatever Low returns, so high depends on low here.
 */
#include "High.h"
#include "Low.h"

int High()
{
    return Low();
}
