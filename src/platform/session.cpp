/*
 * Asks the system for the real, not the effective, user id.
 */
#include "platform/session.h"

#include <unistd.h>

unsigned GetUserId() {
    return static_cast<unsigned>(getuid());
}
