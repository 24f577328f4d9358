// The extension's words in each language: _locales/<language>/messages.json against each other,
// against what the code and the manifest ask for, and against what browsers accept.

import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { describe, test } from 'node:test';

import { fillIn, manifest, messagesOf } from './fakes.mjs';

const extension = new URL('../../extension/', import.meta.url);
const read = (path) => readFileSync(new URL(path, extension), 'utf8');

const locales = readdirSync(new URL('_locales/', extension)).sort();
const messages = Object.fromEntries(locales.map((locale) => [locale, messagesOf(locale)]));
const defaults = messages[manifest.default_locale];

// Chromium refuses to load an extension with any other name for a message or placeholder.
const NAME = /^[A-Za-z0-9_@]+$/;

// The placeholders a message's text names, in lower case as browsers match them.
const placeholdersIn = (text) =>
    [...text.matchAll(/\$([A-Za-z0-9_@]+)\$/g)].map(([, name]) => name.toLowerCase());

// A message's placeholders as [name, the value ($1 to $9) it stands for], names in lower case.
const placeholdersOf = (message) =>
    Object.entries(message.placeholders ?? {})
        .map(([name, { content }]) => [name.toLowerCase(), content])
        .sort();

// The messages the manifest names as __MSG_name__.
const MANIFEST_MESSAGE = /__MSG_([A-Za-z0-9_@]+?)__/g;

// Every name the code asks text() for. A name made up at run time would slip past this, so
// every call must spell it out.
function keysTheCodeUses() {
    const files = ['background.js', ...readdirSync(new URL('lib/', extension)).map((f) => `lib/${f}`)]
        .filter((file) => file.endsWith('.js') && file !== 'lib/messages.js');
    const keys = new Map(); // key → the file asking for it
    for (const file of files) {
        const source = read(file);
        const calls = source.match(/\btext\(/g) ?? [];
        const named = [...source.matchAll(/\btext\(\s*'([^']*)'/g)].map(([, key]) => key);
        assert.equal(named.length, calls.length, `${file}: every text() call names its message in quotes`);
        for (const key of named) {
            keys.set(key, file);
        }
    }
    return keys;
}

describe('Messages', () => {
    test('every language holds the same messages, naming the same values, in a form browsers load', () => {
        assert.ok(locales.includes('en') && locales.includes('de'), `languages: ${locales}`);
        const names = [...new Set(locales.flatMap((locale) => Object.keys(messages[locale])))].sort();
        for (const name of names) {
            assert.match(name, NAME, `message name ${name}`);
            assert.ok(!name.startsWith('@@'), `${name}: names starting with @@ are the browser's own`);
            for (const locale of locales) {
                assert.ok(messages[locale][name], `${locale}: ${name} is missing`);
            }
            for (const locale of locales) {
                const message = messages[locale][name];
                const where = `${locale}: ${name}`;
                assert.equal(typeof message.message, 'string', where);
                assert.notEqual(message.message.trim(), '', `${where} is empty`);
                const defined = placeholdersOf(message);
                for (const [placeholder] of defined) {
                    assert.match(placeholder, NAME, `${where}: placeholder name`);
                }
                // A placeholder used but not defined stops Chromium loading the extension; one
                // defined but not used drops a value from what the user reads.
                const used = [...new Set(placeholdersIn(message.message))].sort();
                assert.deepEqual(used, defined.map(([placeholder]) => placeholder), `${where}: placeholders used`);
                // The same name for the same value everywhere, or a language shows them swapped.
                assert.deepEqual(defined, placeholdersOf(defaults[name]), `${where}: placeholders`);
            }
        }
    });

    test('every message the code and the manifest ask for is there in every language, and none is unused', () => {
        const fromCode = keysTheCodeUses();
        // Chromium will not load a manifest naming a message that is not there.
        const fromManifest = [...read('manifest.json').matchAll(MANIFEST_MESSAGE)].map(([, key]) => key);
        assert.ok(fromCode.size > 0 && fromManifest.length > 0);
        const asked = new Map([...fromCode, ...fromManifest.map((key) => [key, 'manifest.json'])]);
        for (const [key, file] of asked) {
            for (const locale of locales) {
                assert.ok(key in messages[locale], `${file} asks for "${key}", which ${locale} lacks`);
            }
        }
        assert.deepEqual(Object.keys(defaults).filter((key) => !asked.has(key)), [], 'messages nothing asks for');
    });

    test('the manifest in every language: the name stays Grubble, and the description fits the stores', () => {
        for (const locale of locales) {
            const message = (whole, key) => (messages[locale][key] ? fillIn(messages[locale][key], []) : whole);
            const resolved = JSON.parse(read('manifest.json').replace(MANIFEST_MESSAGE, message));
            assert.equal(resolved.name, 'Grubble', locale);
            // The Chrome Web Store takes at most 132 characters.
            assert.ok(resolved.description.length <= 132, `${locale}: ${resolved.description.length} characters`);
        }
    });
});
