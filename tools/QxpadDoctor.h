// "qxpad doctor": why the pad is not found, on one screen. Every hidraw node of a vendor id the
// program knows, with its ids, interface and pad type; whether this user can open it and why not;
// whether the udev rule is installed; whether the session has a seat; whether another copy holds
// the pad; and a verdict with the one thing to do.
#pragma once

// Prints the report on standard output; 0 when a supported pad can be used, 1 otherwise.
int RunQxpadDoctor();
