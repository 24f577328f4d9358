// What the toolbar button shows: nothing special while all is well, a badge and a tooltip that
// explain the last problem until the next feed succeeds.

import { text } from './messages.js';

// The same words as the manifest's default_title, which the button shows until the first problem.
const readyTitle = () => text('feedTab');

const ASLEEP_COLOUR = '#3a5ba0';
const PROBLEM_COLOUR = '#d93025';

// The bridge's short error words, in the user's terms.
export function explain(error) {
    switch (error) {
        case 'asleep':
            return text('asleep');
        case 'DB write failed':
            return text('notSaved');
        case 'Invalid tab data':
        case 'Invalid tabs data':
            return text('unreadableTab');
        default:
            return typeof error === 'string' && error ? error : text('somethingWrong');
    }
}

export class ButtonStatus {
    #action;

    constructor(action) {
        this.#action = action;
    }

    async showFed() {
        await Promise.all([
            this.#action.setBadgeText({ text: '' }),
            this.#action.setTitle({ title: readyTitle() }),
        ]);
    }

    // `error` is the bridge's error word or a sentence of our own.
    async showProblem(error) {
        const asleep = error === 'asleep';
        await Promise.all([
            this.#action.setBadgeBackgroundColor({ color: asleep ? ASLEEP_COLOUR : PROBLEM_COLOUR }),
            this.#action.setBadgeText({ text: asleep ? 'zZ' : '!' }),
            this.#action.setTitle({ title: `${explain(error)}\n\n${readyTitle()}` }),
        ]);
    }
}
