import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';

import { Feeder } from '../../extension/lib/feeder.js';
import { NativeBridge } from '../../extension/lib/nativeBridge.js';
import { ButtonStatus } from '../../extension/lib/status.js';
import { FakeAction, FakeBrowser, fakeConnector, settle } from './fakes.mjs';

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

    test("the button tells how feeding a window went, in the browser's language", async (t) => {
        const ready = { en: 'Feed this tab to Grubble', de: 'Diesen Tab an Grubble verfüttern' };
        const answer = (reply) => ({ act: (port) => port.answerLast(reply) });
        // Chromium gives its reason in runtime.lastError, Firefox on the port.
        const drop = (lastError, portError) => ({
            lastError,
            act: (port) => port.drop(portError && new Error(portError)),
        });
        // [case, what the bridge does with the window's two tabs, the badge, the problem the
        // tooltip tells in English and in German (above the button's usual words), or null]
        const cases = [
            ['both stored', answer({ ok: true, savedCount: 2 }), '', null],
            [
                'only one stored',
                answer({ ok: true, savedCount: 1 }),
                '!',
                {
                    en: 'Grubble saved 1 of 2 tabs, so none were closed.',
                    de: 'Grubble hat 1 von 2 Tabs gespeichert, darum bleiben alle offen.',
                },
            ],
            [
                'the alien is asleep',
                answer({ ok: false, error: 'asleep' }),
                'zZ',
                {
                    en: 'Grubble is asleep. Wake it up on your desktop, then feed it again.',
                    de: 'Grubble schläft. Weck es auf deinem Desktop auf und füttere es dann noch mal.',
                },
            ],
            [
                'Chromium finds no bridge',
                drop('Specified native messaging host not found.'),
                '!',
                {
                    en: "Grubble's browser bridge is not installed. Start the Grubble app once, then try again.",
                    de: 'Grubbles Browser-Brücke ist nicht installiert. Starte die Grubble-App einmal und versuch es dann noch mal.',
                },
            ],
            [
                "Firefox loses the bridge: the browser's own words stay as it gave them",
                drop(undefined, 'An unexpected error occurred'),
                '!',
                {
                    en: 'Lost the connection to Grubble (An unexpected error occurred).',
                    de: 'Die Verbindung zu Grubble ist abgebrochen (An unexpected error occurred).',
                },
            ],
        ];
        for (const [name, bridgeDoes, badge, problem] of cases) {
            for (const locale of ['en', 'de']) {
                await t.test(`${name} (${locale})`, async () => {
                    const browser = new FakeBrowser(
                        [
                            { id: 1, windowId: 1, url: link, title: 'Story' },
                            { id: 2, windowId: 1, url: other, title: 'Other' },
                            { id: 9, windowId: 2, url: other, title: 'Other' },
                        ],
                        { locale },
                    );
                    globalThis.chrome = browser.chrome;
                    const connector = fakeConnector();
                    const bridge = new NativeBridge({
                        connect: connector.connect,
                        lastError: () => bridgeDoes.lastError,
                    });
                    const action = new FakeAction();
                    const feeder = new Feeder({ bridge, status: new ButtonStatus(action) });

                    const feeding = feeder.feedWindow(1);
                    await settle();
                    bridgeDoes.act(connector.ports[0]);
                    await feeding;

                    assert.equal(action.badge, badge);
                    assert.equal(action.title, problem ? `${problem[locale]}\n\n${ready[locale]}` : ready[locale]);
                    // What the words promise: the tabs close only once all are stored.
                    assert.deepEqual(browser.removed, problem ? [] : [1, 2]);
                });
            }
        }
    });
});
