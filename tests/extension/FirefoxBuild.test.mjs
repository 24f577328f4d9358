// The Firefox build derived from the extension's source by extension/firefox-build.cmake, run
// here as the build runs it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const source = fileURLToPath(new URL('../../extension/', import.meta.url));
const cmake = process.env.CMAKE_COMMAND || 'cmake';

function filesUnder(folder) {
    return readdirSync(folder, { recursive: true, withFileTypes: true })
        .filter((entry) => entry.isFile())
        .map((entry) => relative(folder, join(entry.parentPath ?? entry.path, entry.name)))
        .sort();
}

describe('Firefox build', () => {
    let work;
    let unpacked;
    let xpi;

    before(() => {
        work = mkdtempSync(join(tmpdir(), 'grubble-firefox-'));
        unpacked = join(work, 'Extension-firefox');
        xpi = join(work, 'grubble-firefox.xpi');
        const script = join(source, 'firefox-build.cmake');
        execFileSync(cmake, [`-DSOURCE_DIR=${source}`, `-DOUTPUT_DIR=${unpacked}`, `-DXPI=${xpi}`, '-P', script]);
    });

    after(() => rmSync(work, { recursive: true, force: true }));

    test("the manifest is Chromium's with Firefox's id and event page, and without Chromium's own keys", () => {
        const chromium = JSON.parse(readFileSync(join(source, 'manifest.json'), 'utf8'));
        const firefox = JSON.parse(readFileSync(join(unpacked, 'manifest.json'), 'utf8'));
        const { key, minimum_chrome_version: minimumVersion, background, ...shared } = chromium;
        assert.ok(key && minimumVersion && background.service_worker, 'the source is the Chromium manifest');
        assert.deepEqual(firefox, {
            ...shared,
            // Without "module" the first import in background.js is a syntax error.
            background: { scripts: ['background.js'], type: 'module' },
            browser_specific_settings: { gecko: { id: 'grubble@grubble.app', strict_min_version: '128.0' } },
        });
    });

    test('the unpacked copy and the package hold the same files, the package with manifest.json first at its root', () => {
        const shipped = filesUnder(unpacked);
        // Scripts, JSON and pictures ship; build files and the icon drawing script do not.
        const sourceFiles = filesUnder(source).filter((file) => /\.(js|json|png)$/.test(file));
        assert.deepEqual(shipped, sourceFiles);
        for (const file of shipped.filter((f) => f !== 'manifest.json')) {
            assert.deepEqual(readFileSync(join(unpacked, file)), readFileSync(join(source, file)), file);
        }

        const listing = execFileSync(cmake, ['-E', 'tar', 'tf', xpi], { encoding: 'utf8' }).trim().split('\n');
        assert.equal(listing[0], 'manifest.json');
        assert.deepEqual([...listing].sort(), shipped);

        const extracted = join(work, 'extracted');
        execFileSync(cmake, ['-E', 'make_directory', extracted]);
        execFileSync(cmake, ['-E', 'tar', 'xf', xpi], { cwd: extracted });
        for (const file of shipped) {
            assert.deepEqual(readFileSync(join(extracted, file)), readFileSync(join(unpacked, file)), file);
        }
    });

    test("every language ships in both, and Firefox's manifest names the default one", () => {
        const firefox = JSON.parse(readFileSync(join(unpacked, 'manifest.json'), 'utf8'));
        const locales = readdirSync(join(source, '_locales')).sort();
        assert.ok(locales.includes(firefox.default_locale), `default_locale ${firefox.default_locale} in ${locales}`);
        // An extension with _locales but no default_locale, or one naming a language it lacks, does
        // not load; a language left out falls back to English without a word.
        const expected = locales.map((locale) => `_locales/${locale}/messages.json`);
        const listing = execFileSync(cmake, ['-E', 'tar', 'tf', xpi], { encoding: 'utf8' }).trim().split('\n');
        for (const [where, files] of [['unpacked', filesUnder(unpacked)], ['package', listing]]) {
            assert.deepEqual(files.filter((file) => file.startsWith('_locales/')).sort(), expected, where);
        }
    });
});
