import assert from 'node:assert/strict';
import { test } from 'node:test';

import { TAB_COUNT_DELAY_MS, TabCounter } from '../../extension/lib/tabCounter.js';
import { FakeClock, settle } from './fakes.mjs';

function makeCounter() {
    const clock = new FakeClock();
    const world = { tabs: 1, sent: [], accept: true };
    const counter = new TabCounter({
        countTabs: async () => world.tabs,
        send: async (count) => {
            world.sent.push(count);
            return world.accept;
        },
        setTimer: clock.setTimer,
        clearTimer: clock.clearTimer,
    });
    return { counter, clock, world };
}

test('a burst of tab changes is reported once, after it settles', async () => {
    const { counter, clock, world } = makeCounter();
    for (let i = 0; i < 5; i++) {
        world.tabs++;
        counter.changed();
        clock.advance(TAB_COUNT_DELAY_MS - 1);
    }
    await settle();
    assert.deepEqual(world.sent, []);
    clock.advance(1);
    await settle();
    assert.deepEqual(world.sent, [6]);
});

test('a count the bridge has is not sent again, unless a new bridge took over or it was not taken', async () => {
    const { counter, world } = makeCounter();
    await counter.report();
    await counter.report();
    assert.deepEqual(world.sent, [1]);

    await counter.restart();
    assert.deepEqual(world.sent, [1, 1]);

    world.accept = false;
    world.tabs = 2;
    await counter.report();
    world.accept = true;
    await counter.report();
    assert.deepEqual(world.sent, [1, 1, 2, 2]);
});
