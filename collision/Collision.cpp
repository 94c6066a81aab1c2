/*
 * Stateless start-up and shutdown: the first reports success, the second does nothing.
 */
#include "collision/Collision.h"

namespace KIV::Collision
{

bool Initialise()
{
    return true;
}

void Shutdown()
{
}

}
