import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { EXTENSION_ID, World, eventually } from './support/world.mjs';

test('probe', async () => {
    const world = await World.start();
    world.worker.on('console', (m) => console.log('SW:', m.text()));
    try {
        await world.bus.waitFor('com.grubble.tabCount');
        const a = await world.open('a');
        const b = await world.open('b');
        await world.open('c');
        await b.bringToFront();
        const t0 = Date.now();
        console.log(await world.evaluate(() => grubbleFeedCurrentTab()), Date.now() - t0);
        await world.bus.waitFor('com.grubble.tabClosedFromWindow');
        console.log(world.bus.posted, world.rows('select * from tab_record'), world.bridgePids());
    } finally {
        await world.stop();
    }
});
