// The extension in Debian's Chromium against the real GrubbleHelper and a real archive: what a
// user does with the button, and what the app asks of the browser through outbound.json.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { EXTENSION_ID, World, eventually } from './support/world.mjs';

// Each test gets a browser, a bridge, a bus and an archive of its own.
function worldTest(name, body) {
    test(name, async () => {
        const world = await World.start();
        try {
            await body(world);
        } finally {
            await world.stop();
        }
    });
}

const badge = (world) =>
    world.evaluate(async () => ({
        text: await chrome.action.getBadgeText({}),
        title: await chrome.action.getTitle({}),
    }));

const sorted = (numbers) => [...numbers].sort((a, b) => a - b);

worldTest('loads with its fixed id, and the app hears the tab count as tabs open and close', async (world) => {
    assert.match(world.worker.url(), new RegExp(`^chrome-extension://${EXTENSION_ID}/`));
    // At start-up: the one blank tab the browser opens with.
    await world.bus.waitFor('com.grubble.tabCount', { where: (count) => count === '1' });

    let mark = world.bus.mark();
    const a = await world.open('a');
    await world.open('b');
    await world.bus.waitFor('com.grubble.tabCount', { after: mark, where: (count) => count === '3' });

    mark = world.bus.mark();
    await a.close();
    await world.bus.waitFor('com.grubble.tabCount', { after: mark, where: (count) => count === '2' });
});

worldTest('feeding the current tab stores it, closes it and tells the app what its window still holds', async (world) => {
    await world.open('a');
    const b = await world.open('b');
    await world.open('c');
    const fed = await world.tabOf('b');
    // The page has an icon; wait until the browser knows it, as a user would see it.
    await eventually(async () => (await world.tabOf('b')).favIconUrl, 'the page icon');
    await b.bringToFront();

    const mark = world.bus.mark();
    const reply = await world.evaluate(() => grubbleFeedCurrentTab());

    assert.equal(reply.ok, true);
    assert.equal(typeof reply.tabId, 'number');
    assert.deepEqual(
        world.rows('SELECT id, url, title, domain, faviconURL, wasBatchSaved FROM tab_record'),
        [{
            id: reply.tabId,
            url: world.pages.url('b'),
            title: 'Page b',
            domain: '127.0.0.1',
            faviconURL: `${world.pages.origin}/icon.png`,
            wasBatchSaved: 0,
        }],
    );
    await eventually(() => b.isClosed(), 'the fed tab to close');
    await world.bus.waitFor('com.grubble.didFeedTab', { after: mark });

    const report = JSON.parse((await world.bus.waitFor('com.grubble.tabClosedFromWindow', { after: mark })).object);
    const rest = (await world.tabs()).filter((t) => t.windowId === fed.windowId);
    assert.equal(report.windowId, fed.windowId);
    assert.deepEqual(sorted(report.remainingTabIds), sorted(rest.map((t) => t.id)));
    assert.deepEqual([...report.remainingTitles].sort(), ['Page a', 'Page c', 'about:blank']);
    assert.deepEqual(await badge(world), { text: '', title: 'Feed this tab to Grubble' });
});

worldTest('a "closeWindowTabs" line in outbound.json feeds those tabs as one batch, then closes them', async (world) => {
    const a = await world.open('a');
    const b = await world.open('b');
    const c = await world.open('c');
    // The bridge is up (it answered a count), so its relay is watching the file.
    await world.bus.waitFor('com.grubble.tabCount', { where: (count) => count === '4' });
    const ids = [(await world.tabOf('a')).id, (await world.tabOf('b')).id];

    const mark = world.bus.mark();
    // A tab the user closed meanwhile is left out, not a reason to keep the others.
    world.appendCommand({ type: 'closeWindowTabs', tabIds: [...ids, 999999] });

    const batch = await world.bus.waitFor('com.grubble.didFeedBatch', { after: mark });
    assert.equal(batch.object, '2');
    await eventually(() => a.isClosed() && b.isClosed(), 'the eaten tabs to close');
    assert.equal(c.isClosed(), false);

    const rows = world.rows('SELECT url, wasBatchSaved, sessionId FROM tab_record ORDER BY url');
    assert.deepEqual(rows.map((r) => [r.url, r.wasBatchSaved]), [
        [world.pages.url('a'), 1],
        [world.pages.url('b'), 1],
    ]);
    assert.notEqual(rows[0].sessionId, null);
    assert.equal(rows[0].sessionId, rows[1].sessionId);
    assert.deepEqual(world.rows('SELECT tabCount FROM session_record'), [{ tabCount: 2 }]);
});

worldTest('a "closeTabIfMatching" line closes the tab showing that address and no other', async (world) => {
    const a = await world.open('a');
    const b = await world.open('b');
    await world.bus.waitFor('com.grubble.tabCount', { where: (count) => count === '3' });
    const window = (await world.tabOf('b')).windowId;

    const mark = world.bus.mark();
    world.appendCommand({ type: 'closeTabIfMatching', url: world.pages.url('nowhere'), requestedAt: Date.now() / 1000 });
    world.appendCommand({ type: 'closeTabIfMatching', url: world.pages.url('b'), requestedAt: Date.now() / 1000 });

    await eventually(() => b.isClosed(), 'the matching tab to close');
    assert.equal(a.isClosed(), false);
    // As after a feed from the button, the app may offer to eat the rest of the window.
    const report = JSON.parse((await world.bus.waitFor('com.grubble.tabClosedFromWindow', { after: mark })).object);
    assert.equal(report.windowId, window);
    assert.deepEqual([...report.remainingTitles].sort(), ['Page a', 'about:blank']);
    // The app stored the link itself; the browser stores nothing for it.
    assert.deepEqual(world.rows('SELECT id FROM tab_record'), []);
});

worldTest('while the alien sleeps a feed is refused, the tabs stay open and the button says why', async (world) => {
    const a = await world.open('a');
    world.setAsleep(true);

    const mark = world.bus.mark();
    const refused = await world.evaluate(() => grubbleFeedCurrentTab());
    assert.deepEqual([refused.ok, refused.error], [false, 'asleep']);
    const refusedWindow = await world.evaluate(() => grubbleFeedWindow());
    assert.deepEqual([refusedWindow.ok, refusedWindow.error], [false, 'asleep']);
    await world.bus.waitFor('com.grubble.refusedFeedWhileSleeping', { after: mark });
    assert.equal(a.isClosed(), false);
    assert.deepEqual(world.rows('SELECT id FROM tab_record'), []);
    const asleep = await badge(world);
    assert.equal(asleep.text, 'zZ');
    assert.match(asleep.title, /asleep/);

    world.setAsleep(false);
    await a.bringToFront();
    assert.equal((await world.evaluate(() => grubbleFeedCurrentTab())).ok, true);
    await eventually(() => a.isClosed(), 'the fed tab to close');
    assert.deepEqual(await badge(world), { text: '', title: 'Feed this tab to Grubble' });
});

worldTest('a tab the archive could not store is never closed', async (world) => {
    // The archive refuses one address; every other insert goes through.
    world.rows(`CREATE TRIGGER refuse BEFORE INSERT ON tab_record WHEN NEW.url LIKE '%/page/refused'
                BEGIN SELECT RAISE(ABORT, 'refused'); END`);
    const refused = await world.open('refused');
    const a = await world.open('a');
    await world.bus.waitFor('com.grubble.tabCount', { where: (count) => count === '3' });

    await refused.bringToFront();
    const single = await world.evaluate(() => grubbleFeedCurrentTab());
    assert.deepEqual([single.ok, single.error], [false, 'DB write failed']);
    const problem = await badge(world);
    assert.equal(problem.text, '!');
    assert.match(problem.title, /couldn't save/);

    // The app asks for both; one was stored, so neither is closed.
    const mark = world.bus.mark();
    world.appendCommand({ type: 'closeWindowTabs', tabIds: [(await world.tabOf('refused')).id, (await world.tabOf('a')).id] });
    assert.equal((await world.bus.waitFor('com.grubble.didFeedBatch', { after: mark })).object, '1');
    await eventually(async () => /1 of 2/.test((await badge(world)).title), 'the button to tell');
    assert.equal(refused.isClosed() || a.isClosed(), false);
    assert.deepEqual(world.rows('SELECT url FROM tab_record'), [{ url: world.pages.url('a') }]);
});

worldTest('feeding a whole window stores its tabs as one batch and keeps the browser open', async (world) => {
    // The browser's first tab becomes a page, so the window holds nothing but pages.
    const first = world.context.pages()[0];
    await first.goto(world.pages.url('a'));
    const b = await world.open('b');

    const mark = world.bus.mark();
    const reply = await world.evaluate(() => grubbleFeedWindow());

    assert.equal(reply.ok, true);
    assert.equal(reply.savedCount, 2);
    assert.equal((await world.bus.waitFor('com.grubble.didFeedBatch', { after: mark })).object, '2');
    await eventually(() => first.isClosed() && b.isClosed(), 'the window\'s tabs to close');
    assert.deepEqual(
        world.rows('SELECT url, wasBatchSaved, sessionId FROM tab_record ORDER BY url'),
        [
            { url: world.pages.url('a'), wasBatchSaved: 1, sessionId: reply.sessionId },
            { url: world.pages.url('b'), wasBatchSaved: 1, sessionId: reply.sessionId },
        ],
    );
    // Closing every tab would have quit the browser: a new tab keeps it open instead.
    const left = await world.tabs();
    assert.equal(left.length, 1);
    assert.doesNotMatch(left[0].pendingUrl || left[0].url, /127\.0\.0\.1/);
});

worldTest('a bridge that went away is started again by the next feed, never in a loop', async (world) => {
    await world.open('a');
    const [first] = await eventually(() => world.bridgePids().length === 1 && world.bridgePids(), 'the bridge');
    process.kill(first, 'SIGKILL');
    await eventually(() => world.bridgePids().length === 0, 'the bridge to end');

    // Tabs opening and closing right after the drop do not bring it back, nor does time.
    const b = await world.open('b');
    await b.close();
    const quietUntil = Date.now() + 1500;
    while (Date.now() < quietUntil) {
        assert.deepEqual(world.bridgePids(), []);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }

    // A feed is an action: it reconnects, and the tab is stored and closed as usual.
    const reply = await world.evaluate(() => grubbleFeedCurrentTab());
    assert.equal(reply.ok, true);
    assert.equal(world.bridgePids().length, 1);
    assert.equal(world.rows('SELECT url FROM tab_record')[0].url, world.pages.url('a'));
});
