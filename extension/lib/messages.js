// The words the user reads, in the browser's language, from _locales/<language>/messages.json.
// Every text goes through here by its name in those files, always written out in full, so the
// tests can find each name the code asks for.

// Values are put in for the message's placeholders ($1, $2, … in the files). They are passed
// as strings: that is the one kind every browser takes.
export function text(key, ...values) {
    return chrome.i18n.getMessage(key, values.map(String));
}
