import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { tabRecord } from '../../extension/lib/tabs.js';

const page = 'https://news.example/story?id=7';

describe('tabRecord', () => {
    test('keeps a page with its address, title and host, and nothing of a blank page in either browser', () => {
        // [case, tab as the browser gives it, the record or null]
        const cases = [
            ['a loaded page', { url: page, title: 'Story' }, { url: page, title: 'Story', domain: 'news.example' }],
            ['no title yet', { url: page, title: '' }, { url: page, title: page, domain: 'news.example' }],
            ['Chromium, loading its first page', { url: '', pendingUrl: page }, { url: page, title: page, domain: 'news.example' }],
            // Firefox has no pendingUrl: a tab loading its first page shows about:blank.
            ['Firefox, loading its first page', { url: 'about:blank', title: 'New Tab' }, null],
            ['no address at all', { title: 'x' }, null],
            ['Chromium new tab', { url: 'chrome://newtab/', title: 'New Tab' }, null],
            ['Chromium new tab page', { url: 'chrome://new-tab-page/', title: 'New Tab' }, null],
            ['Firefox new tab', { url: 'about:newtab', title: 'New Tab' }, null],
            ['Firefox home', { url: 'about:home', title: 'New Tab' }, null],
            ['Firefox private window', { url: 'about:privatebrowsing', title: 'Private Browsing' }, null],
            [
                'Firefox Reader View: the page it shows',
                { url: `about:reader?url=${encodeURIComponent(page)}`, title: 'Story' },
                { url: page, title: 'Story', domain: 'news.example' },
            ],
            ['a browser page worth keeping', { url: 'about:config', title: 'Settings' }, { url: 'about:config', title: 'Settings', domain: '' }],
        ];
        for (const [name, tab, expected] of cases) {
            assert.deepEqual(tabRecord({ id: 1, windowId: 1, ...tab }), expected, name);
        }
    });

    test("keeps only icons the archive can show later, not the browser's own", () => {
        const smallPicture = `data:image/png;base64,${'A'.repeat(1000)}`;
        // [case, favIconUrl, kept]
        const cases = [
            ['a web address', 'https://news.example/favicon.ico', true],
            ['plain http', 'http://news.example/favicon.ico', true],
            ['a small inline picture', smallPicture, true],
            ['an inline picture too large to store', `data:image/png;base64,${'A'.repeat(64 * 1024)}`, false],
            ['inline, but not a picture', 'data:text/html,<b>hi</b>', false],
            ['Firefox internal icon', 'chrome://global/skin/icons/settings.svg', false],
            ['Firefox branding icon', 'chrome://branding/content/icon32.png', false],
            ["an add-on's icon", 'moz-extension://0b5b6c0e-4f54-4a1c-9d57-2a4e7b0c1d2e/icons/16.png', false],
            ['Chromium internal icon', 'chrome://favicon2/?size=16&page_url=https%3A%2F%2Fnews.example', false],
            ['none', undefined, false],
        ];
        for (const [name, favIconUrl, kept] of cases) {
            const record = tabRecord({ url: page, title: 'Story', favIconUrl });
            assert.equal(record.faviconURL, kept ? favIconUrl : undefined, name);
            assert.equal('faviconURL' in record, kept, name);
        }
    });
});
