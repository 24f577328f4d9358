// Keeps the Grubble app told how many tabs are open (it grows hungry when there are many).
// Bursts of openings and closings are folded into one report, and a count the current bridge
// already has is not sent again.

export const TAB_COUNT_DELAY_MS = 500;

export class TabCounter {
    #countTabs;
    #send;
    #delayMs;
    #setTimer;
    #clearTimer;
    #timer = null;
    #lastSent = null;
    #chain = Promise.resolve();

    // countTabs() resolves with the number of open tabs; send(count) resolves true once the
    // bridge has taken it.
    constructor({
        countTabs,
        send,
        delayMs = TAB_COUNT_DELAY_MS,
        setTimer = (run, ms) => setTimeout(run, ms),
        clearTimer = (timer) => clearTimeout(timer),
    }) {
        this.#countTabs = countTabs;
        this.#send = send;
        this.#delayMs = delayMs;
        this.#setTimer = setTimer;
        this.#clearTimer = clearTimer;
    }

    // A tab opened or closed: report once things have settled.
    changed() {
        if (this.#timer !== null) {
            this.#clearTimer(this.#timer);
        }
        this.#timer = this.#setTimer(() => {
            this.#timer = null;
            this.report();
        }, this.#delayMs);
    }

    // A new bridge knows no count yet: tell it now.
    restart() {
        this.#lastSent = null;
        return this.report();
    }

    // Reports the current count unless the bridge has it already. Reports run one at a time,
    // so an older count never overtakes a newer one.
    report() {
        this.#chain = this.#chain.then(() => this.#reportNow()).catch(() => {});
        return this.#chain;
    }

    async #reportNow() {
        const count = await this.#countTabs();
        if (count === this.#lastSent) {
            return;
        }
        if (await this.#send(count)) {
            this.#lastSent = count;
        }
    }
}
