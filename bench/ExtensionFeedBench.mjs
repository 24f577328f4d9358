// How long a feed from the extension takes to reach the archive: from calling
// grubbleFeedCurrentTab() in the extension (the time is taken there, so the driver's own way in,
// slow over Firefox's Marionette, is not counted) to the row being readable in the database, in
// Debian's Chromium and in Debian's Firefox ESR, with the real GrubbleHelper. Run by bench/run,
// which sets the tool paths.

import { spawn } from 'node:child_process';
import { watch } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

import { FirefoxWorld } from '../tests/e2e/support/firefox.mjs';
import { World, eventually } from '../tests/e2e/support/world.mjs';

const FEEDS = 20;

// A sqlite3 shell kept open, so a poll costs a query, not a process start.
function openReader(database) {
    const shell = spawn('sqlite3', ['-batch', database], { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = readline.createInterface({ input: shell.stdout })[Symbol.asyncIterator]();
    return {
        async count() {
            shell.stdin.write('SELECT count(*) FROM tab_record;\n');
            return Number((await lines.next()).value);
        },
        close: () => shell.stdin.end(),
    };
}

// Resolves once the table holds more than `before` rows. It looks again whenever a file of the
// database changes (a commit writes the log), and every 5 ms in case a change went unseen;
// polling flat out would take a core from the browser on a two-core machine.
function rowAdded(world, reader, before) {
    return new Promise((resolve, reject) => {
        let looking = false;
        const look = async () => {
            if (looking) {
                return;
            }
            looking = true;
            try {
                if ((await reader.count()) > before) {
                    watcher.close();
                    clearInterval(timer);
                    resolve();
                }
            } catch (error) {
                reject(error);
            }
            looking = false;
        };
        const watcher = watch(world.dataDir, look);
        const timer = setInterval(look, 5);
        look();
    });
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Feeds the current tab from inside the extension; resolves with the moment it began (on the
// same clock as performance.timeOrigin + performance.now() here) and the bridge's reply.
const FEED = async () => {
    const startedAt = performance.timeOrigin + performance.now();
    return { startedAt, reply: await grubbleFeedCurrentTab() };
};

// Feeds FEEDS pages one by one, each the current tab, timing each to its row.
async function measure(browser, world, { open, feed, isClosed }) {
    const reader = openReader(path.join(world.dataDir, 'grubble.sqlite'));
    try {
        // The bridge is already running (it answered the start-up tab count), as in daily use.
        await world.bus.waitFor('com.grubble.tabCount');
        const times = [];
        for (let i = 0; i < FEEDS; i++) {
            const page = await open(`bench-${i}`);
            const before = await reader.count();
            const feeding = feed();
            await rowAdded(world, reader, before);
            const storedAt = performance.timeOrigin + performance.now();
            const { startedAt, reply } = await feeding;
            times.push(storedAt - startedAt);
            if (!reply.ok) {
                throw new Error(`feed ${i} failed: ${reply.error}`);
            }
            await eventually(() => isClosed(page), 'the fed tab to close');
        }
        console.log(times.map((t) => t.toFixed(1)).join(' '));
        const sorted = [...times].sort((a, b) => a - b);
        console.log(
            `feed from the extension in ${browser} to the row in the database (${FEEDS} feeds): ` +
                `median ${median(times).toFixed(1)} ms, fastest ${sorted[0].toFixed(1)} ms, ` +
                `slowest ${sorted.at(-1).toFixed(1)} ms (target: <= 30 ms median)`,
        );
    } finally {
        reader.close();
        await world.stop();
    }
}

const chromium = await World.start();
await measure('Chromium', chromium, {
    open: async (name) => {
        const page = await chromium.open(name);
        await page.bringToFront();
        return page;
    },
    feed: () => chromium.evaluate(FEED),
    isClosed: (page) => page.isClosed(),
});

const firefox = await FirefoxWorld.start();
await measure('Firefox', firefox, {
    open: async (name) => {
        const tab = await firefox.open(name);
        await firefox.bringToFront(tab.id);
        return tab;
    },
    feed: () => firefox.evaluate(FEED),
    isClosed: (tab) => firefox.isClosed(tab.id),
});
