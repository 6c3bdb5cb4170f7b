// SPDX-License-Identifier: MIT
// The mouse services over the interrupt-33h style driver of the platform, and the pointer state
// they share.
#include "pointer/mouse_services.h"

#include "platform/platform.h"

pointer_state pointer;

void reset_pointer_state() { pointer = pointer_state(); }

// One driver request: service number and the two values (CX, DX) in, CX and DX written back;
// returns AX for service 0 and BX for every other service.
static int mouse_call(int service, int& first, int& second) {
    int ax = service, bx = 0, cx = first, dx = second;
    mouse_driver(ax, bx, cx, dx);
    first = cx;
    second = dx;
    return service == mouse_service_reset ? ax : bx;
}

int mouse_reset() {
    int unused = 0;
    int status = mouse_call(mouse_service_reset, unused, unused);
    return status != 0 ? 0 : -1;
}

void show_pointer() {
    int unused = 0;
    mouse_call(mouse_service_show, unused, unused);
}

void hide_pointer() {
    int unused = 0;
    mouse_call(mouse_service_hide, unused, unused);
}

int read_pointer(int& x, int& y) { return mouse_call(mouse_service_status, x, y); }

// Services that take the driver's BX as input are issued directly.
static int call_with_bx(int service, int bx_in, int cx_in, int dx_in) {
    int ax = service, bx = bx_in, cx = cx_in, dx = dx_in;
    mouse_driver(ax, bx, cx, dx);
    return ax;
}

int button_release_info(int button) { return call_with_bx(mouse_service_release_info, button, 0, 0); }

void wait_for_release() {
    if (!pointer.mouse_present) return;
    while (button_release_info(1) != 0) {  // the right button's information: all buttons' state
    }
}
