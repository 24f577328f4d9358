// The browser, the bridge and the running desktop app together: a tab fed from the extension
// reaches the app, whose pill then eats the rest of that window when clicked.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { World, eventually } from './support/world.mjs';

test('a fed tab reaches the running app, and its pill eats the rest of the window', async () => {
    const world = await World.start({ app: true });
    try {
        // A second window, so the browser stays open when the first one is eaten whole.
        await world.evaluate(() => chrome.windows.create({ url: 'about:blank' }));
        const a = await world.open('a');
        const b = await world.open('b');
        await b.bringToFront();
        const fed = await world.tabOf('b');

        const mark = world.bus.mark();
        const reply = await world.evaluate(() => grubbleFeedCurrentTab());
        assert.equal(reply.ok, true);
        await eventually(() => b.isClosed(), 'the fed tab to close');
        const report = JSON.parse(
            (await world.bus.waitFor('com.grubble.tabClosedFromWindow', { after: mark })).object,
        );
        assert.equal(report.windowId, fed.windowId);

        // The app heard the bridge, and offers the rest of that window above the alien.
        const pill = await world.app.window('Grubble pill');
        const settings = readFileSync(path.join(world.home, '.config', 'com.grubble', 'Grubble.conf'), 'utf8');
        assert.match(settings, /bridgeEverConnected=true/);

        const tapped = world.bus.mark();
        world.app.click(pill, 130, 20);
        // What the browser can feed of the rest (pages, not its blank tab) is eaten as one batch.
        const batch = await world.bus.waitFor('com.grubble.didFeedBatch', { after: tapped });
        assert.equal(batch.object, '1');
        await eventually(() => a.isClosed(), 'the rest of the window to be eaten');
        assert.deepEqual(world.rows('SELECT url FROM tab_record WHERE wasBatchSaved = 1'), [
            { url: world.pages.url('a') },
        ]);
    } finally {
        await world.stop();
    }
});
