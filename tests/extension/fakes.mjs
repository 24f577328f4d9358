// Small stand-ins for the browser's native port and for time, so the connection rules can be
// checked on a virtual clock.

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

    drop() {
        this.disconnected = true;
        this.onDisconnect.fire();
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
