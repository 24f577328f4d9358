// The browser's tabs as Grubble sees them.

// Pages that hold nothing worth keeping: Chromium's new tab, and Firefox's new tab, home and
// private-window pages.
const BLANK_PAGES = new Set([
    'about:blank',
    'chrome://newtab/',
    'chrome://new-tab-page/',
    'about:newtab',
    'about:home',
    'about:privatebrowsing',
]);

const READER_VIEW = 'about:reader?';

// The address of the page a tab shows. Chromium gives a tab still loading its first page only a
// pendingUrl (Firefox has none, and shows about:blank meanwhile); Firefox's Reader View wraps
// the page's address in its own, which means nothing outside Firefox.
export function tabAddress(tab) {
    const url = tab.url || tab.pendingUrl || '';
    if (url.startsWith(READER_VIEW)) {
        return new URLSearchParams(url.slice(READER_VIEW.length)).get('url') || url;
    }
    return url;
}

// A tab as the bridge stores it, or null for a tab with nothing to keep (no address yet, or a
// blank page).
export function tabRecord(tab) {
    const url = tabAddress(tab);
    if (!url || BLANK_PAGES.has(url)) {
        return null;
    }
    const record = { url, title: tab.title || url, domain: hostOf(url) };
    const icon = faviconOf(tab);
    if (icon) {
        record.faviconURL = icon;
    }
    return record;
}

export function hostOf(url) {
    try {
        return new URL(url).hostname;
    } catch {
        return '';
    }
}

// Icons the archive can show later: web addresses, and small inline pictures. The browser's own
// internal icon addresses mean nothing outside it.
const MAX_INLINE_ICON = 64 * 1024;
function faviconOf(tab) {
    const icon = tab.favIconUrl;
    if (typeof icon !== 'string') {
        return null;
    }
    if (/^https?:/i.test(icon)) {
        return icon;
    }
    if (/^data:image\//i.test(icon) && icon.length <= MAX_INLINE_ICON) {
        return icon;
    }
    return null;
}

// The tab the user is looking at, or null.
export async function activeTab() {
    const [tab] = await chrome.tabs.query({ active: true, lastFocusedWindow: true });
    if (tab) {
        return tab;
    }
    const [any] = await chrome.tabs.query({ active: true, windowType: 'normal' });
    return any ?? null;
}

export async function lastFocusedWindowId() {
    try {
        return (await chrome.windows.getLastFocused({ windowTypes: ['normal'] })).id;
    } catch {
        return null;
    }
}

export async function countOpenTabs() {
    return (await chrome.tabs.query({ windowType: 'normal' })).length;
}

// Closes the tabs. When they are every tab the browser has left, closing them would quit it,
// so a new tab keeps a window open first. Resolves with the ids of tabs opened for that.
export async function closeTabs(tabIds) {
    const closing = new Set(tabIds);
    const keepers = [];
    const windows = await chrome.windows.getAll({ populate: true, windowTypes: ['normal'] });
    const emptied = windows.filter((w) => w.tabs.length > 0 && w.tabs.every((t) => closing.has(t.id)));
    if (emptied.length > 0 && emptied.length === windows.length) {
        const keeper = await chrome.tabs.create({ windowId: emptied[0].id, active: true });
        keepers.push(keeper.id);
    }
    // One at a time: a tab the user closed meanwhile must not keep the others open.
    await Promise.all([...closing].map((id) => chrome.tabs.remove(id).catch(() => {})));
    return keepers;
}

// The tabs still open in a window, leaving out the ones Grubble opened itself.
export async function remainingTabs(windowId, ignoredIds = []) {
    try {
        const tabs = await chrome.tabs.query({ windowId });
        return tabs.filter((t) => !ignoredIds.includes(t.id));
    } catch {
        return []; // the window is gone
    }
}
