// One Firefox test's world: the archive side as for Chromium, with the desktop app running (it
// writes the host manifest Firefox reads), and Debian's Firefox ESR, headless, on a fresh
// profile that has the built .xpi installed, driven over Marionette.

import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { Marionette } from './marionette.mjs';
import { ArchiveWorld, eventually, setting } from './world.mjs';

export const ADDON_ID = 'grubble@grubble.app';
const FIREFOX = '/usr/bin/firefox-esr';

const PREFERENCES = {
    // The built add-on is not signed: ESR installs it once this is off.
    'xpinstall.signatures.required': false,
    // An add-on placed in the profile is installed and enabled without asking.
    'extensions.autoDisableScopes': 0,
    'extensions.enabledScopes': 15,
    // The test reaches into the extension's background page from the browser's own side (see
    // EVALUATE), which it can only do when extensions run in the main process.
    'extensions.webextensions.remote': false,
    'marionette.port': 0,
    // Nothing of its own opens, calls home or updates while the test runs.
    'browser.shell.checkDefaultBrowser': false,
    'browser.startup.homepage_override.mstone': 'ignore',
    'browser.aboutwelcome.enabled': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.reportingpolicy.firstRun': false,
    'app.update.disabledForTesting': true,
    'browser.safebrowsing.update.enabled': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
    'extensions.update.enabled': false,
    'extensions.getAddons.cache.enabled': false,
    'browser.newtabpage.activity-stream.feeds.system.topstories': false,
    'browser.newtabpage.activity-stream.feeds.topsites': false,
};

// Runs in the browser's own (chrome) context: finds the add-on's background page, waking it if
// the browser let it sleep, and evaluates `source(arg)` there in a sandbox with the page's
// principal, so its objects are the extension's own. The result comes back as JSON text.
const EVALUATE = `
const [id, source, argument, resolve] = arguments;
(async () => {
    const { ExtensionParent } = ChromeUtils.importESModule('resource://gre/modules/ExtensionParent.sys.mjs');
    const extension = ExtensionParent.GlobalManager.getExtension(id);
    if (!extension) {
        throw new Error('the add-on is not running');
    }
    const background = () => [...extension.views].find((view) => view.viewType === 'background');
    if (!background()) {
        await extension.wakeupBackground?.();
    }
    const window = background()?.xulBrowser?.contentWindow;
    if (!window) {
        throw new Error('the add-on has no background page');
    }
    const sandbox = Cu.Sandbox(window, { sandboxPrototype: window, wantXrays: false });
    return Cu.evalInSandbox(
        '(async () => JSON.stringify(await (' + source + ')(' + argument + ')) ?? "null")()', sandbox);
})().then((text) => resolve({ text }), (error) => resolve({ error: String(error) }));
`;

export class FirefoxWorld extends ArchiveWorld {
    profile;
    #firefox;
    #marionette;
    #exited;

    static async start() {
        const world = new FirefoxWorld();
        try {
            await world.#start();
        } catch (error) {
            await world.stop();
            throw error;
        }
        return world;
    }

    // The host manifest the app writes for Firefox.
    get hostManifest() {
        return path.join(this.home, '.mozilla', 'native-messaging-hosts', 'com.grubble.bridge.json');
    }

    async #start() {
        await this.startArchive(true);
        await eventually(() => existsSync(this.hostManifest), 'the app to register the bridge with Firefox');

        this.profile = path.join(this.root, 'firefox-profile');
        mkdirSync(path.join(this.profile, 'extensions'), { recursive: true });
        // Installed from the profile, the file must be named after the add-on's id.
        copyFileSync(setting('GRUBBLE_FIREFOX_XPI'), path.join(this.profile, 'extensions', `${ADDON_ID}.xpi`));
        writeFileSync(
            path.join(this.profile, 'user.js'),
            Object.entries(PREFERENCES)
                .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`)
                .join(''),
        );

        const env = { ...this.browserEnvironment(), MOZ_CRASHREPORTER_DISABLE: '1' };
        delete env.DISPLAY;
        delete env.WAYLAND_DISPLAY;
        this.#firefox = spawn(
            FIREFOX,
            ['--headless', '--marionette', '-remote-allow-system-access', '--no-remote', '--profile', this.profile, 'about:blank'],
            { env, stdio: 'ignore' },
        );
        this.#exited = new Promise((resolve) => this.#firefox.once('exit', resolve));
        const portFile = path.join(this.profile, 'MarionetteActivePort');
        const port = await eventually(
            () => existsSync(portFile) && Number(readFileSync(portFile, 'utf8').trim()),
            'Firefox to listen for Marionette',
            60000,
        );
        this.#marionette = await Marionette.connect(port);
        await this.#marionette.command('Marionette:SetContext', { value: 'chrome' });
        await eventually(
            async () => (await this.evaluate(() => typeof grubbleFeedCurrentTab === 'function').catch(() => false)),
            'the add-on to start',
            60000,
        );
    }

    async stop() {
        this.#marionette?.close();
        if (this.#firefox && this.#firefox.exitCode === null && this.#firefox.signalCode === null) {
            this.#firefox.kill('SIGTERM');
            // The timer is cleared once Firefox is gone: left running, it kept the test file's
            // process alive for its whole 15 s after the last test.
            let timer;
            const ended = await Promise.race([
                this.#exited.then(() => true),
                new Promise((resolve) => {
                    timer = setTimeout(() => resolve(false), 15000);
                }),
            ]);
            clearTimeout(timer);
            if (!ended) {
                this.#firefox.kill('SIGKILL');
                await this.#exited;
            }
        }
        await this.stopArchive();
    }

    // Runs fn(arg) in the add-on's background page; resolves with its (JSON) result.
    async evaluate(fn, arg) {
        const reply = await this.#marionette.command('WebDriver:ExecuteAsyncScript', {
            script: EVALUATE,
            args: [ADDON_ID, fn.toString(), JSON.stringify(arg ?? null)],
        });
        if (reply.value.error) {
            throw new Error(reply.value.error);
        }
        return JSON.parse(reply.value.text);
    }

    tabs() {
        return this.evaluate(() => chrome.tabs.query({}));
    }

    // Opens one of Firefox's own pages (about:home, say), which an extension may not open; it
    // resolves with the tab as the extension sees it.
    async openBrowserPage(url) {
        await this.#marionette.command('WebDriver:ExecuteScript', {
            script: `const window = Services.wm.getMostRecentWindow('navigator:browser');
                     window.gBrowser.addTab(arguments[0], {
                         triggeringPrincipal: Services.scriptSecurityManager.getSystemPrincipal(),
                     });`,
            args: [url],
        });
        return eventually(async () => (await this.tabs()).find((t) => t.url === url), `the page ${url}`);
    }

    // Opens a page in a new tab; resolves with the tab once its page has loaded.
    async open(name) {
        const url = this.pages.url(name);
        const { id } = await this.evaluate((address) => chrome.tabs.create({ url: address }), url);
        return eventually(async () => {
            const tab = (await this.tabs()).find((t) => t.id === id);
            return tab?.status === 'complete' && tab.url === url && tab;
        }, `the page ${name} to load`);
    }

    async tabOf(name) {
        const url = this.pages.url(name);
        return eventually(async () => (await this.tabs()).find((t) => t.url === url), `tab ${name}`);
    }

    bringToFront(tabId) {
        return this.evaluate((id) => chrome.tabs.update(id, { active: true }), tabId);
    }

    async isClosed(tabId) {
        return !(await this.tabs()).some((t) => t.id === tabId);
    }

    badge() {
        return this.evaluate(async () => ({
            text: await chrome.action.getBadgeText({}),
            title: await chrome.action.getTitle({}),
        }));
    }
}
