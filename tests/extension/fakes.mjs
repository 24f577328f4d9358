// Small stand-ins for the browser's native port, its tabs and for time, so the extension's rules
// can be checked on a virtual clock.

export class FakeClock {
    now = 0;
    #timers = new Map();
    #nextId = 1;

    setTimer = (run, ms) => {
        const id = this.#nextId++;
        this.#timers.set(id, { at: this.now + ms, run });
        return id;
    };

    clearTimer = (id) => {
        this.#timers.delete(id);
    };

    // Moves time on, running every timer that falls due, in order.
    advance(ms) {
        const end = this.now + ms;
        for (;;) {
            const due = [...this.#timers.entries()]
                .filter(([, t]) => t.at <= end)
                .sort((a, b) => a[1].at - b[1].at)[0];
            if (!due) {
                break;
            }
            this.#timers.delete(due[0]);
            this.now = due[1].at;
            due[1].run();
        }
        this.now = end;
    }
}

class Event {
    #listeners = [];
    addListener(listener) {
        this.#listeners.push(listener);
    }
    fire(...args) {
        for (const listener of this.#listeners) {
            listener(...args);
        }
    }
}

export class FakePort {
    sent = [];
    onMessage = new Event();
    onDisconnect = new Event();
    disconnected = false;

    postMessage(message) {
        if (this.disconnected) {
            throw new Error('Attempting to use a disconnected port object');
        }
        this.sent.push(structuredClone(message));
    }

    // The bridge answers the last request it got with `reply`.
    answerLast(reply) {
        const { requestId } = this.sent.at(-1);
        this.onMessage.fire({ ...reply, requestId });
    }

    // `error` is how Firefox gives the reason, on the port; Chromium leaves it unset.
    drop(error) {
        this.disconnected = true;
        if (error) {
            this.error = error;
        }
        this.onDisconnect.fire(this);
    }
}

// connect() for NativeBridge: every call opens a new FakePort, all kept in `ports`.
export function fakeConnector() {
    const ports = [];
    return {
        ports,
        connect: (host) => {
            ports.push(new FakePort(host));
            return ports.at(-1);
        },
    };
}

export const settle = () => new Promise((resolve) => setImmediate(resolve));

// The tabs and windows a browser holds, behind the few chrome.tabs and chrome.windows calls the
// extension makes. A tab is a plain object as the browser would give it ({id, windowId, url, …}).
export class FakeBrowser {
    removed = [];

    constructor(tabs) {
        this.tabs = tabs.map((tab) => ({ ...tab }));
    }

    get chrome() {
        const inWindow = (windowId) => this.tabs.filter((t) => windowId === undefined || t.windowId === windowId);
        return {
            tabs: {
                query: async ({ windowId } = {}) => inWindow(windowId).map((t) => ({ ...t })),
                remove: async (id) => {
                    this.removed.push(id);
                    this.tabs = this.tabs.filter((t) => t.id !== id);
                },
            },
            windows: {
                getAll: async () =>
                    [...new Set(this.tabs.map((t) => t.windowId))].map((id) => ({ id, tabs: inWindow(id) })),
            },
        };
    }
}
