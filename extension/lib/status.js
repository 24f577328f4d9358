// What the toolbar button shows: nothing special while all is well, a badge and a tooltip that
// explain the last problem until the next feed succeeds.

export const READY_TITLE = 'Feed this tab to Grubble';

const ASLEEP_COLOUR = '#3a5ba0';
const PROBLEM_COLOUR = '#d93025';

// The bridge's short error words, in the user's terms.
export function explain(error) {
    switch (error) {
        case 'asleep':
            return 'Grubble is asleep. Wake it up on your desktop, then feed it again.';
        case 'DB write failed':
            return "Grubble couldn't save this. Your tabs are still open; try again.";
        case 'Invalid tab data':
        case 'Invalid tabs data':
            return "Grubble couldn't read this tab.";
        default:
            return typeof error === 'string' && error ? error : 'Something went wrong.';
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
            this.#action.setTitle({ title: READY_TITLE }),
        ]);
    }

    // `error` is the bridge's error word or a sentence of our own.
    async showProblem(error) {
        const asleep = error === 'asleep';
        await Promise.all([
            this.#action.setBadgeBackgroundColor({ color: asleep ? ASLEEP_COLOUR : PROBLEM_COLOUR }),
            this.#action.setBadgeText({ text: asleep ? 'zZ' : '!' }),
            this.#action.setTitle({ title: `${explain(error)}\n\n${READY_TITLE}` }),
        ]);
    }
}
