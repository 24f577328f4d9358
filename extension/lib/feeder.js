// Feeding tabs to Grubble, and carrying out what the Grubble app asks of the browser. A tab is
// closed only once the bridge has said it is stored.

import { text } from './messages.js';
import { failure } from './nativeBridge.js';
import { activeTab, closeTabs, lastFocusedWindowId, remainingTabs, tabAddress, tabRecord } from './tabs.js';

export class Feeder {
    #bridge;
    #status;
    // tab id → the reply on its way, so that a double click feeds a tab once
    #inFlight = new Map();
    #commands = Promise.resolve();

    constructor({ bridge, status }) {
        this.#bridge = bridge;
        this.#status = status;
    }

    // Feeds one tab (by default the one the user is looking at) and resolves with the bridge's
    // reply. On success the tab is closed, and the app hears which tabs its window still holds.
    async feedCurrentTab(tab) {
        tab ??= await activeTab();
        if (!tab) {
            return this.#problem(failure(text('noTab')));
        }
        if (!this.#inFlight.has(tab.id)) {
            const reply = this.#feedOne(tab).finally(() => this.#inFlight.delete(tab.id));
            this.#inFlight.set(tab.id, reply);
        }
        return this.#inFlight.get(tab.id);
    }

    // Feeds every tab of a window (by default the last focused one) as one batch.
    async feedWindow(windowId) {
        windowId ??= await lastFocusedWindowId();
        const tabs = windowId === null ? [] : await remainingTabs(windowId);
        if (tabs.length === 0) {
            return this.#problem(failure(text('noTabs')));
        }
        return this.feedTabs(tabs);
    }

    // Feeds the tabs as one batch; they are closed only if every one of them was stored.
    async feedTabs(tabs) {
        const sent = tabs.filter((tab) => tabRecord(tab) !== null);
        if (sent.length === 0) {
            return this.#problem(failure(text('noTabs')));
        }
        const reply = await this.#bridge.request({ type: 'feedAllTabs', tabs: sent.map(tabRecord) });
        if (reply.ok !== true) {
            return this.#problem(reply);
        }
        if (reply.savedCount !== sent.length) {
            await this.#status.showProblem(text('partlySaved', reply.savedCount, sent.length));
            return reply;
        }
        await this.#status.showFed();
        await closeTabs(sent.map((tab) => tab.id));
        return reply;
    }

    // A command the app sent through the bridge. Commands are carried out one at a time, in
    // the order they came.
    handleCommand(command) {
        this.#commands = this.#commands.then(() => this.#carryOut(command)).catch(() => {});
        return this.#commands;
    }

    async #carryOut(command) {
        switch (command.type) {
            case 'closeTabIfMatching':
                return this.#closeMatching(command.url);
            case 'closeWindowTabs':
                return this.#eatTabs(command.tabIds);
            default:
                return undefined; // from a newer app: nothing to do here
        }
    }

    async #feedOne(tab) {
        const record = tabRecord(tab);
        if (!record) {
            return this.#problem(failure(text('nothingOnTab')));
        }
        const reply = await this.#bridge.request({ type: 'feedCurrentTab', tab: record });
        if (reply.ok !== true) {
            return this.#problem(reply);
        }
        await this.#status.showFed();
        await this.#closeAndReport(tab);
        return reply;
    }

    // The app stored a link dropped on the alien: close one tab showing it, as if fed here.
    async #closeMatching(url) {
        if (typeof url !== 'string' || url === '') {
            return;
        }
        const tabs = await chrome.tabs.query({});
        const matches = tabs.filter((t) => tabAddress(t) === url);
        const tab = matches.find((t) => t.active) ?? matches[0];
        if (tab) {
            await this.#closeAndReport(tab);
        }
    }

    // The user asked the app to eat the rest of a window: store those tabs, then close them.
    async #eatTabs(tabIds) {
        if (!Array.isArray(tabIds)) {
            return;
        }
        const ids = [...new Set(tabIds.filter(Number.isInteger))];
        const tabs = await Promise.all(ids.map((id) => chrome.tabs.get(id).catch(() => null)));
        const open = tabs.filter((tab) => tab !== null);
        if (open.length > 0) {
            await this.feedTabs(open);
        }
    }

    async #closeAndReport(tab) {
        const keepers = await closeTabs([tab.id]);
        const rest = await remainingTabs(tab.windowId, keepers);
        if (rest.length > 0) {
            this.#bridge.post({
                type: 'tabClosedFromWindow',
                windowId: tab.windowId,
                remainingTabIds: rest.map((t) => t.id),
                remainingTitles: rest.map((t) => t.title || t.url || ''),
            });
        }
    }

    async #problem(reply) {
        await this.#status.showProblem(reply.error);
        return reply;
    }
}
