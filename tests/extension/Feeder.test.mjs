import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';

import { Feeder } from '../../extension/lib/feeder.js';
import { FakeBrowser } from './fakes.mjs';

const link = 'https://news.example/story';
const other = 'https://other.example/';

// A bridge that records what the feeder tells it without answering.
function recordingBridge() {
    const posted = [];
    return { posted, post: (message) => posted.push(message) };
}

describe('Feeder', () => {
    afterEach(() => {
        delete globalThis.chrome;
    });

    test('closes one tab showing a link the app stored, whichever browser describes the tabs', async (t) => {
        // [case, the browser's tabs, the tab closed or null]. Tabs 8 and 9 stay in every case,
        // so a window always remains.
        const cases = [
            [
                'Chromium, the shown tab first',
                [
                    { id: 1, windowId: 1, url: link, active: false },
                    { id: 2, windowId: 1, url: link, active: true },
                ],
                2,
            ],
            ['Chromium, still loading', [{ id: 3, windowId: 1, url: '', pendingUrl: link, active: false }], 3],
            ['Firefox, no pendingUrl', [{ id: 4, windowId: 1, url: link, active: false }], 4],
            [
                'Firefox Reader View',
                [{ id: 5, windowId: 1, url: `about:reader?url=${encodeURIComponent(link)}`, active: true }],
                5,
            ],
            ['Firefox, still loading: nothing to match yet', [{ id: 6, windowId: 1, url: 'about:blank', active: true }], null],
        ];
        for (const [name, tabs, closed] of cases) {
            await t.test(name, async () => {
                const browser = new FakeBrowser([
                    ...tabs,
                    { id: 8, windowId: 1, url: other, title: 'Other' },
                    { id: 9, windowId: 2, url: other, title: 'Other' },
                ]);
                globalThis.chrome = browser.chrome;
                const bridge = recordingBridge();
                const feeder = new Feeder({ bridge, status: null });

                await feeder.handleCommand({ type: 'closeTabIfMatching', url: link });

                assert.deepEqual(browser.removed, closed === null ? [] : [closed]);
                // The app hears what the window still holds, as after a feed.
                const rest = browser.tabs.filter((tab) => tab.windowId === 1).map((tab) => tab.id);
                assert.deepEqual(
                    bridge.posted.map((message) => [message.type, message.remainingTabIds]),
                    closed === null ? [] : [['tabClosedFromWindow', rest]],
                );
            });
        }
    });
});
