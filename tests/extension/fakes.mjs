// Small stand-ins for the browser's native port, its tabs, its language and for time, so the
// extension's rules can be checked on a virtual clock.

import { readFileSync } from 'node:fs';

const extension = new URL('../../extension/', import.meta.url);
const readJson = (path) => JSON.parse(readFileSync(new URL(path, extension), 'utf8'));

export const manifest = readJson('manifest.json');

// The extension's own messages.json for a language: {name: {message, placeholders, …}}.
export const messagesOf = (locale) => readJson(`_locales/${locale}/messages.json`);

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

// A message's text with the values put in, as browsers do: first each $NAME$ becomes its
// placeholder's content (names in any case), then $1 to $9 become the values and $$ a dollar
// sign, in one pass, so a value is never read for placeholders itself.
export function fillIn({ message, placeholders = {} }, values) {
    const contents = new Map(Object.entries(placeholders).map(([name, p]) => [name.toLowerCase(), p.content]));
    return message
        .replace(/\$([A-Za-z0-9_@]+)\$/g, (whole, name) => contents.get(name.toLowerCase()) ?? whole)
        .replace(/\$(?:([1-9])|(\$+))/g, (whole, index, dollars) => (index ? (values[index - 1] ?? '') : dollars));
}

// chrome.i18n of a browser set to `locale`. A message the language lacks comes from the default
// one, and an unknown name gives '', as in the browsers. Values must be strings: that is all
// both browsers agree on.
export function fakeI18n(locale = manifest.default_locale) {
    const byName = (l) => new Map(Object.entries(messagesOf(l)).map(([name, m]) => [name.toLowerCase(), m]));
    const chosen = byName(locale);
    const fallback = byName(manifest.default_locale);
    return {
        getMessage(name, substitutions = []) {
            const values = [substitutions].flat();
            if (values.some((value) => typeof value !== 'string')) {
                throw new TypeError(`getMessage(${name}): substitutions must be strings`);
            }
            const message = chosen.get(name.toLowerCase()) ?? fallback.get(name.toLowerCase());
            return message ? fillIn(message, values) : '';
        },
    };
}

// chrome.action as far as the button's badge and tooltip go.
export class FakeAction {
    badge = '';
    colour = null;
    title = '';

    async setBadgeText({ text }) {
        this.badge = text;
    }
    async setBadgeBackgroundColor({ color }) {
        this.colour = color;
    }
    async setTitle({ title }) {
        this.title = title;
    }
}

export const settle = () => new Promise((resolve) => setImmediate(resolve));

// The tabs and windows a browser holds, behind the few chrome.tabs and chrome.windows calls the
// extension makes, and the language it speaks. A tab is a plain object as the browser would give
// it ({id, windowId, url, …}).
export class FakeBrowser {
    removed = [];

    constructor(tabs, { locale } = {}) {
        this.tabs = tabs.map((tab) => ({ ...tab }));
        this.i18n = fakeI18n(locale);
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
            i18n: this.i18n,
        };
    }
}
