// The built .xpi in Debian's Firefox ESR against the real GrubbleHelper, which Firefox starts
// through the manifest the running app wrote, and a real archive.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ADDON_ID, FirefoxWorld } from './support/firefox.mjs';
import { eventually } from './support/world.mjs';

// Each test gets a browser, a bridge, an app, a bus and an archive of its own.
function firefoxTest(name, body) {
    test(name, async () => {
        const world = await FirefoxWorld.start();
        try {
            await body(world);
        } finally {
            await world.stop();
        }
    });
}

const ACCENTED = 'Crème brûlée à Zürich';

firefoxTest('Firefox starts the bridge as Firefox, and the app hears the tab count', async (world) => {
    // At start-up: the one blank tab the browser opens with.
    await world.bus.waitFor('com.grubble.tabCount', { where: (count) => count === '1' });
    const [bridge] = await eventually(() => world.bridges().length > 0 && world.bridges(), 'the bridge');
    assert.deepEqual(bridge.args, [world.hostManifest, ADDON_ID]);

    let mark = world.bus.mark();
    const a = await world.open('a');
    await world.open('b');
    await world.bus.waitFor('com.grubble.tabCount', { after: mark, where: (count) => count === '3' });

    mark = world.bus.mark();
    await world.evaluate((id) => chrome.tabs.remove(id), a.id);
    await world.bus.waitFor('com.grubble.tabCount', { after: mark, where: (count) => count === '2' });
});

firefoxTest('feeding the current tab stores it as a Firefox tab, then closes it', async (world) => {
    await world.open('a');
    const fed = await world.open(ACCENTED);
    await world.bringToFront(fed.id);

    const mark = world.bus.mark();
    const reply = await world.evaluate(() => grubbleFeedCurrentTab());

    assert.equal(reply.ok, true);
    assert.deepEqual(world.rows('SELECT id, url, title, domain, sourceBrowser, wasBatchSaved FROM tab_record'), [
        {
            id: reply.tabId,
            url: world.pages.url(ACCENTED),
            title: `Page ${ACCENTED}`,
            domain: '127.0.0.1',
            sourceBrowser: 'firefox',
            wasBatchSaved: 0,
        },
    ]);
    await eventually(() => world.isClosed(fed.id), 'the fed tab to close');
    const report = JSON.parse((await world.bus.waitFor('com.grubble.tabClosedFromWindow', { after: mark })).object);
    assert.equal(report.windowId, fed.windowId);
    assert.deepEqual([...report.remainingTitles].sort(), ['New Tab', 'Page a']);
    assert.deepEqual(await world.badge(), { text: '', title: 'Feed this tab to Grubble' });
});

firefoxTest('feeding a whole window stores its pages as one session and leaves its new tab', async (world) => {
    const a = await world.open('a');
    const b = await world.open(ACCENTED);
    // Firefox's own pages hold nothing worth keeping.
    const home = await world.openBrowserPage('about:home');
    const newTab = await world.openBrowserPage('about:newtab');

    const mark = world.bus.mark();
    const reply = await world.evaluate(() => grubbleFeedWindow());

    assert.equal(reply.ok, true);
    assert.equal(reply.savedCount, 2);
    assert.equal((await world.bus.waitFor('com.grubble.didFeedBatch', { after: mark })).object, '2');
    assert.deepEqual(world.rows('SELECT title, sourceBrowser, wasBatchSaved, sessionId FROM tab_record ORDER BY title'), [
        { title: `Page ${ACCENTED}`, sourceBrowser: 'firefox', wasBatchSaved: 1, sessionId: reply.sessionId },
        { title: 'Page a', sourceBrowser: 'firefox', wasBatchSaved: 1, sessionId: reply.sessionId },
    ]);
    assert.deepEqual(world.rows('SELECT tabCount FROM session_record'), [{ tabCount: 2 }]);
    await eventually(async () => (await world.isClosed(a.id)) && (await world.isClosed(b.id)), "the window's pages to close");
    assert.equal(await world.isClosed(home.id), false);
    assert.equal(await world.isClosed(newTab.id), false);
});

firefoxTest('a tab is closed only once its row is stored, never when the archive refused it', async (world) => {
    world.rows(`CREATE TRIGGER refuse BEFORE INSERT ON tab_record WHEN NEW.url LIKE '%/page/refused'
                BEGIN SELECT RAISE(ABORT, 'refused'); END`);
    const refused = await world.open('refused');
    await world.bringToFront(refused.id);

    const reply = await world.evaluate(() => grubbleFeedCurrentTab());
    assert.deepEqual([reply.ok, reply.error], [false, 'DB write failed']);
    assert.equal(await world.isClosed(refused.id), false);
    assert.deepEqual(world.rows('SELECT id FROM tab_record'), []);
    const problem = await world.badge();
    assert.equal(problem.text, '!');
    assert.match(problem.title, /couldn't save/);
});

firefoxTest('while the alien sleeps a feed is refused and the tabs stay open', async (world) => {
    const a = await world.open('a');
    await world.bringToFront(a.id);
    world.setAsleep(true);

    const mark = world.bus.mark();
    const refused = await world.evaluate(() => grubbleFeedCurrentTab());
    assert.deepEqual([refused.ok, refused.error], [false, 'asleep']);
    const refusedWindow = await world.evaluate(() => grubbleFeedWindow());
    assert.deepEqual([refusedWindow.ok, refusedWindow.error], [false, 'asleep']);
    await world.bus.waitFor('com.grubble.refusedFeedWhileSleeping', { after: mark });
    assert.equal(await world.isClosed(a.id), false);
    assert.deepEqual(world.rows('SELECT id FROM tab_record'), []);
    assert.equal((await world.badge()).text, 'zZ');
});

firefoxTest('what the app asks through outbound.json is carried out in Firefox', async (world) => {
    const a = await world.open('a');
    const b = await world.open('b');
    const c = await world.open('c');
    // The bridge is up (it answered a count), so its relay is watching the file.
    await world.bus.waitFor('com.grubble.tabCount', { where: (count) => count === '4' });

    // "closeTabIfMatching": the tab showing that address, and no other.
    let mark = world.bus.mark();
    world.appendCommand({ type: 'closeTabIfMatching', url: world.pages.url('c'), requestedAt: Date.now() / 1000 });
    await eventually(() => world.isClosed(c.id), 'the matching tab to close');
    await world.bus.waitFor('com.grubble.tabClosedFromWindow', { after: mark });
    assert.deepEqual(world.rows('SELECT id FROM tab_record'), []);

    // "closeWindowTabs": those tabs fed as one batch, then closed.
    mark = world.bus.mark();
    world.appendCommand({ type: 'closeWindowTabs', tabIds: [a.id, b.id] });
    assert.equal((await world.bus.waitFor('com.grubble.didFeedBatch', { after: mark })).object, '2');
    await eventually(async () => (await world.isClosed(a.id)) && (await world.isClosed(b.id)), 'the eaten tabs to close');
    assert.deepEqual(world.rows('SELECT url, sourceBrowser FROM tab_record ORDER BY url'), [
        { url: world.pages.url('a'), sourceBrowser: 'firefox' },
        { url: world.pages.url('b'), sourceBrowser: 'firefox' },
    ]);
});
