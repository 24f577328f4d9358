#include "platform/XInputClickMonitor.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <cstdlib>

namespace grubble {

namespace {

// Frees an xcb reply or error when it goes out of scope.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply) {
    return {reply, &std::free};
}

// Raw events carry the device's own button number, before the user's button mapping: 1 to 3
// are left, middle and right (swapped or not); 4 to 7 are the wheel's turns.
bool isClick(const xcb_generic_event_t* event, uint8_t xinputOpcode) {
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) {
        return false;
    }
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != xinputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS) {
        return false;
    }
    const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    return press->detail >= 1 && press->detail <= 3;
}

}  // namespace

struct XInputClickMonitor::Connection {
    xcb_connection_t* connection = nullptr;
    uint8_t xinputOpcode = 0;
    QSocketNotifier* notifier = nullptr;
};

XInputClickMonitor::XInputClickMonitor(QObject* parent) : GlobalClickMonitor(parent) {}

XInputClickMonitor::~XInputClickMonitor() {
    stop();
}

bool XInputClickMonitor::start() {
    if (x_) {
        return true;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    const auto refuse = [connection] {
        xcb_disconnect(connection);
        return false;
    };
    if (xcb_connection_has_error(connection)) {
        return refuse();
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
    if (xinput == nullptr || !xinput->present) {
        return refuse();
    }
    // Asking for 2.2: from 2.1 on, raw events arrive even while another client grabs the
    // pointer, as window managers do for click-to-focus and applications for their menus.
    const auto version = owned(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2) {
        return refuse();
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return refuse();
    }
    // Master devices only: a press then comes once, not once more for the mouse behind it.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    // Checked: once the server answers, every later press is reported.
    if (owned(xcb_request_check(connection, xcb_input_xi_select_events_checked(
                                                connection, screens.data->root, 1, &mask.head)))) {
        return refuse();
    }

    x_ = std::make_unique<Connection>();
    x_->connection = connection;
    x_->xinputOpcode = xinput->major_opcode;
    x_->notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(x_->notifier, &QSocketNotifier::activated, this, [this] { takeEvents(); });
    // xcb may have queued a press while waiting for the answers above; the socket would not
    // tell about it again.
    QMetaObject::invokeMethod(
        this, [this] { takeEvents(); }, Qt::QueuedConnection);
    return true;
}

void XInputClickMonitor::stop() {
    if (!x_) {
        return;
    }
    const std::unique_ptr<Connection> x = std::move(x_);
    // Off before its descriptor closes; and when we are inside its signal, deleted later.
    x->notifier->setEnabled(false);
    if (dispatching_ > 0) {
        x->notifier->deleteLater();
    } else {
        delete x->notifier;
    }
    xcb_disconnect(x->connection);
}

bool XInputClickMonitor::isRunning() const {
    return x_ != nullptr;
}

void XInputClickMonitor::takeEvents() {
    const QPointer<XInputClickMonitor> alive(this);
    ++dispatching_;
    while (x_) {  // a listener may have stopped or restarted it
        xcb_generic_event_t* event = xcb_poll_for_event(x_->connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(x_->connection)) {
                // The display went away. A dead socket stays readable forever: let it go.
                stop();
            }
            break;
        }
        const bool click = isClick(event, x_->xinputOpcode);
        std::free(event);
        if (click) {
            emit buttonPressed();
            if (!alive) {
                return;  // a listener deleted the monitor
            }
        }
    }
    --dispatching_;
}

}  // namespace grubble
