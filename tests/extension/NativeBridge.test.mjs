import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
    BACKGROUND_RETRY_MS,
    HOST_NAME,
    NativeBridge,
    REPLY_TIMEOUT_MS,
} from '../../extension/lib/nativeBridge.js';
import { FakeClock, fakeConnector, fakeI18n, settle } from './fakes.mjs';

function makeBridge(lastError = () => undefined) {
    const clock = new FakeClock();
    const connector = fakeConnector();
    const bridge = new NativeBridge({
        connect: connector.connect,
        lastError,
        now: () => clock.now,
        setTimer: clock.setTimer,
        clearTimer: clock.clearTimer,
    });
    return { bridge, clock, ports: connector.ports };
}

describe('NativeBridge', () => {
    // What the user reads comes from the browser, in English unless a test says otherwise.
    before(() => {
        globalThis.chrome = { i18n: fakeI18n() };
    });
    after(() => {
        delete globalThis.chrome;
    });

    test('opens one port on first need and matches replies to requests, whatever their order', async () => {
        const { bridge, ports } = makeBridge();
        const first = bridge.request({ type: 'ping' });
        const second = bridge.request({ type: 'tabCount', count: 3 });
        assert.equal(ports.length, 1);
        const [ping, count] = ports[0].sent;
        assert.deepEqual(count, { type: 'tabCount', count: 3, requestId: count.requestId });
        ports[0].onMessage.fire({ ok: true, requestId: count.requestId });
        ports[0].onMessage.fire({ ok: false, error: 'x', requestId: ping.requestId });
        assert.deepEqual(await first, { ok: false, error: 'x', requestId: ping.requestId });
        assert.deepEqual(await second, { ok: true, requestId: count.requestId });
    });

    test("passes the app's commands on, and tells of a new connection once it is usable", async () => {
        const { bridge, ports } = makeBridge();
        const commands = [];
        let connections = 0;
        bridge.onCommand = (command) => commands.push(command);
        bridge.onConnect = () => {
            connections++;
            assert.equal(ports[0].sent.length, 1, 'after the message it was opened for');
        };
        bridge.post({ type: 'tabClosedFromWindow', windowId: 1, remainingTabIds: [2] });
        await settle();
        assert.equal(connections, 1);
        const command = { type: 'closeTabIfMatching', url: 'https://a.example/', requestedAt: 1.5 };
        ports[0].onMessage.fire(command);
        ports[0].onMessage.fire({ ok: true }); // an answer nobody waits for is no command
        assert.deepEqual(commands, [command]);
    });

    test('a drop answers every waiting request, in words the user understands', async (t) => {
        const notInstalled = /not installed. Start the Grubble app/;
        const lost = (reason) => new RegExp(`^Lost the connection to Grubble \\(${reason}\\)\\.$`);
        // Chromium gives its reason in runtime.lastError; Firefox on the port, lastError unset.
        // [case, lastError, port.error.message, the bridge's last word, what the user reads]
        const cases = [
            ['Chromium, no host', 'Specified native messaging host not found.', null, null, notInstalled],
            [
                'Chromium, host refuses us',
                'Access to the specified native messaging host is forbidden.',
                null,
                null,
                /does not accept this copy of the extension/,
            ],
            ['Chromium, host ended', 'Native host has exited.', null, null, lost('Native host has exited.')],
            ['host ended after saying why', 'Native host has exited.', null, 'DB open failed', /could not open its archive \(DB open failed\)/],
            ['Firefox, no host or host refuses us', undefined, 'No such native application com.grubble.bridge', null, notInstalled],
            ['Firefox, other reason', null, 'An unexpected error occurred', null, lost('An unexpected error occurred')],
            ['Firefox, host ended quietly', null, null, null, /^Lost the connection to Grubble\.$/],
        ];
        for (const [name, lastError, portError, bridgeWord, expected] of cases) {
            await t.test(name, async () => {
                let lastErrorReads = 0;
                const { bridge, ports } = makeBridge(() => {
                    lastErrorReads++;
                    return lastError;
                });
                const waiting = [bridge.request({ type: 'ping' }), bridge.request({ type: 'ping' })];
                if (bridgeWord) {
                    ports[0].onMessage.fire({ ok: false, error: bridgeWord });
                }
                ports[0].drop(portError ? new Error(portError) : null);
                for (const reply of await Promise.all(waiting)) {
                    assert.equal(reply.ok, false);
                    assert.match(reply.error, expected);
                }
                assert.equal(bridge.connected, false);
                assert.equal(lastErrorReads, 1, 'read once on every drop, or Chromium logs it as unchecked');
            });
        }
    });

    test('a request with no answer fails after the timeout, and a late answer changes nothing', async () => {
        const { bridge, clock, ports } = makeBridge();
        const reply = bridge.request({ type: 'ping' });
        clock.advance(REPLY_TIMEOUT_MS - 1);
        let settled = false;
        reply.then(() => (settled = true));
        await settle();
        assert.equal(settled, false);
        clock.advance(1);
        assert.deepEqual(await reply, { ok: false, error: 'Grubble did not answer. Try again in a moment.' });
        ports[0].answerLast({ ok: true }); // too late: ignored
        assert.equal(bridge.connected, true);
    });

    test('after a drop only an action reconnects at once; background work waits, and nothing reconnects by itself', async () => {
        const { bridge, clock, ports } = makeBridge();
        bridge.request({ type: 'tabCount', count: 1 }, { background: true });
        assert.equal(ports.length, 1);
        ports[0].drop();
        clock.advance(BACKGROUND_RETRY_MS * 10);
        await settle();
        assert.equal(ports.length, 1, 'no reconnection without a need');

        // A bridge that dies as soon as it starts: background needs retry it at most this often.
        bridge.request({ type: 'tabCount', count: 2 }, { background: true });
        assert.equal(ports.length, 2);
        ports[1].drop();
        const early = await bridge.request({ type: 'tabCount', count: 3 }, { background: true });
        assert.deepEqual(early, { ok: false, error: 'Grubble is not connected.' });
        clock.advance(BACKGROUND_RETRY_MS - 1);
        assert.equal(bridge.post({ type: 'tabClosedFromWindow' }, { background: true }), false);
        assert.equal(ports.length, 2);

        // The user's click always gets through.
        bridge.request({ type: 'feedCurrentTab' });
        assert.equal(ports.length, 3);
        assert.equal(ports[2].sent[0].type, 'feedCurrentTab');
        ports[2].drop();
        clock.advance(BACKGROUND_RETRY_MS);
        bridge.request({ type: 'tabCount', count: 4 }, { background: true });
        assert.equal(ports.length, 4);
        for (const port of ports) {
            assert.ok(port.sent.length > 0, 'every port opened was opened for a message');
        }
    });

    test('connects to the Grubble host', () => {
        const hosts = [];
        const bridge = new NativeBridge({
            connect: (host) => {
                hosts.push(host);
                return fakeConnector().connect(host);
            },
        });
        bridge.post({ type: 'ping' });
        assert.deepEqual(hosts, [HOST_NAME]);
        assert.equal(HOST_NAME, 'com.grubble.bridge');
    });
});
