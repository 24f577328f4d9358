// The one connection to GrubbleHelper, the program on this computer that stores fed tabs and
// passes on what the Grubble app asks of the browser.

import { text } from './messages.js';

export const HOST_NAME = 'com.grubble.bridge';
// A request that gets no answer within this time is reported to the user as failed.
export const REPLY_TIMEOUT_MS = 15000;
// After a drop, work in the background (tab counts) may reopen the connection this often at
// most; a user's action always may. A bridge that dies at start must never be restarted in a
// loop, and the browser starts a new process for every connection.
export const BACKGROUND_RETRY_MS = 30000;

// The reply a request gets when the bridge could not give one.
export function failure(error) {
    return { ok: false, error };
}

// Why the browser closed a port. Firefox puts the reason on the port and leaves lastError
// unset; Chromium sets lastError, which must be read even so, or it logs it as unchecked.
function dropReason(port, lastError) {
    const fromLastError = lastError();
    return port?.error?.message || fromLastError;
}

// Plain words for why the connection went away, from the browser's terse reason.
export function describeDrop(browserReason, bridgeReason) {
    if (bridgeReason) {
        return text('archiveNotOpened', bridgeReason);
    }
    const reason = browserReason || '';
    // Chromium: "Specified native messaging host not found." Firefox says "No such native
    // application <host>" both when the host is missing and when it does not list us.
    if (/not found|no such native application/i.test(reason)) {
        return text('bridgeNotInstalled');
    }
    if (/forbidden/i.test(reason)) {
        return text('bridgeRefused');
    }
    return reason ? text('connectionLostBecause', reason) : text('connectionLost');
}

export class NativeBridge {
    // Runs for every command the bridge forwards from the app ({"type": ...} without "ok").
    onCommand = () => {};
    // Runs after every new connection, once the port is usable.
    onConnect = () => {};

    #connect;
    #lastError;
    #now;
    #setTimer;
    #clearTimer;
    #replyTimeoutMs;
    #backgroundRetryMs;

    #port = null;
    #nextRequestId = 1;
    #pending = new Map(); // requestId → { resolve, timer }
    #lastOpenedAt = null;
    #bridgeReason = null; // what the bridge said before going away, if anything

    constructor({
        connect,
        lastError = () => undefined,
        now = () => Date.now(),
        setTimer = (run, ms) => setTimeout(run, ms),
        clearTimer = (timer) => clearTimeout(timer),
        replyTimeoutMs = REPLY_TIMEOUT_MS,
        backgroundRetryMs = BACKGROUND_RETRY_MS,
    }) {
        this.#connect = connect;
        this.#lastError = lastError;
        this.#now = now;
        this.#setTimer = setTimer;
        this.#clearTimer = clearTimer;
        this.#replyTimeoutMs = replyTimeoutMs;
        this.#backgroundRetryMs = backgroundRetryMs;
    }

    get connected() {
        return this.#port !== null;
    }

    // Sends a request; resolves with the bridge's reply, or with a failure() saying why there
    // is none. Never rejects.
    request(message, { background = false } = {}) {
        const port = this.#open(background);
        if (!port) {
            return Promise.resolve(failure(this.#notConnected(background)));
        }
        const requestId = this.#nextRequestId++;
        return new Promise((resolve) => {
            const timer = this.#setTimer(() => {
                this.#settle(requestId, failure(text('noAnswer')));
            }, this.#replyTimeoutMs);
            this.#pending.set(requestId, { resolve, timer });
            try {
                port.postMessage({ ...message, requestId });
            } catch (error) {
                this.#settle(requestId, failure(describeDrop(String(error?.message ?? error))));
            }
        });
    }

    // Sends a message the bridge never answers; false when it could not be sent.
    post(message, { background = false } = {}) {
        const port = this.#open(background);
        if (!port) {
            return false;
        }
        try {
            port.postMessage(message);
            return true;
        } catch {
            return false;
        }
    }

    #notConnected(background) {
        return background
            ? text('notConnected')
            : describeDrop(this.#lastError(), this.#bridgeReason);
    }

    #open(background) {
        if (this.#port) {
            return this.#port;
        }
        if (
            background &&
            this.#lastOpenedAt !== null &&
            this.#now() - this.#lastOpenedAt < this.#backgroundRetryMs
        ) {
            return null;
        }
        this.#lastOpenedAt = this.#now();
        this.#bridgeReason = null;
        let port;
        try {
            port = this.#connect(HOST_NAME);
        } catch {
            return null;
        }
        this.#port = port;
        port.onMessage.addListener((message) => this.#receive(port, message));
        port.onDisconnect.addListener(() => this.#dropped(port));
        // After the caller has sent what it opened the port for.
        queueMicrotask(() => {
            if (this.#port === port) {
                this.onConnect();
            }
        });
        return port;
    }

    #receive(port, message) {
        if (port !== this.#port || message === null || typeof message !== 'object') {
            return;
        }
        if ('ok' in message) {
            if (this.#pending.has(message.requestId)) {
                this.#settle(message.requestId, message);
            } else if (message.ok === false && typeof message.error === 'string') {
                // The bridge's last word before it ends, such as "DB open failed".
                this.#bridgeReason = message.error;
            }
            return;
        }
        if (typeof message.type === 'string') {
            this.onCommand(message);
        }
    }

    #dropped(port) {
        const reason = describeDrop(dropReason(port, this.#lastError), this.#bridgeReason);
        if (port !== this.#port) {
            return;
        }
        this.#port = null;
        for (const requestId of [...this.#pending.keys()]) {
            this.#settle(requestId, failure(reason));
        }
    }

    #settle(requestId, reply) {
        const entry = this.#pending.get(requestId);
        if (!entry) {
            return;
        }
        this.#pending.delete(requestId);
        this.#clearTimer(entry.timer);
        entry.resolve(reply);
    }
}
