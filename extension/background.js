// Grubble's extension: the toolbar button, its menu and shortcuts feed tabs to the Grubble app
// through its browser bridge, and the app's requests to close tabs are carried out here.

import { Feeder } from './lib/feeder.js';
import { text } from './lib/messages.js';
import { NativeBridge } from './lib/nativeBridge.js';
import { ButtonStatus } from './lib/status.js';
import { TabCounter } from './lib/tabCounter.js';
import { countOpenTabs } from './lib/tabs.js';

const FEED_WINDOW_MENU = 'feed-window';

const bridge = new NativeBridge({
    connect: (host) => chrome.runtime.connectNative(host),
    lastError: () => chrome.runtime.lastError?.message,
});
const feeder = new Feeder({ bridge, status: new ButtonStatus(chrome.action) });
const tabCounter = new TabCounter({
    countTabs: countOpenTabs,
    send: async (count) => (await bridge.request({ type: 'tabCount', count }, { background: true })).ok === true,
});
bridge.onConnect = () => tabCounter.restart();
bridge.onCommand = (command) => feeder.handleCommand(command);

// The button, the menu and the shortcuts all go through these; so do the tests.
globalThis.grubbleFeedCurrentTab = (tab) => feeder.feedCurrentTab(tab);
globalThis.grubbleFeedWindow = (windowId) => feeder.feedWindow(windowId);

chrome.action.onClicked.addListener((tab) => grubbleFeedCurrentTab(tab));

chrome.commands.onCommand.addListener((command, tab) => {
    if (command === 'feed-tab') {
        grubbleFeedCurrentTab(tab);
    } else if (command === 'feed-window') {
        grubbleFeedWindow(tab?.windowId);
    }
});

// Made again at every start, not only at install: its title is in the browser's language,
// which may have changed since.
function makeMenu() {
    chrome.contextMenus.removeAll(() => {
        chrome.contextMenus.create({
            id: FEED_WINDOW_MENU,
            title: text('feedWindowMenu'),
            contexts: ['action'],
        });
    });
}
chrome.runtime.onInstalled.addListener(makeMenu);
chrome.runtime.onStartup.addListener(makeMenu);

chrome.contextMenus.onClicked.addListener((info, tab) => {
    if (info.menuItemId === FEED_WINDOW_MENU) {
        grubbleFeedWindow(tab?.windowId);
    }
});

chrome.tabs.onCreated.addListener(() => tabCounter.changed());
chrome.tabs.onRemoved.addListener(() => tabCounter.changed());

// Starting up is the first need: the app hears the count, and the bridge can pass on requests.
tabCounter.report();
