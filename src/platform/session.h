// Facts about the user's login that kiosk mode needs to address the user's own session.
#pragma once

// The real user id of the process.
unsigned GetUserId();
