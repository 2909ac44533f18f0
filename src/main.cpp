/*
 * Starts the desktop application and returns once it has finished.
 */
#include "lib/run_desktop_app.h"

int main() {
    quorvalent::run_desktop_app();
}
