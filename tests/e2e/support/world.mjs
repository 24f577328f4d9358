// One test's world: a temp HOME whose store the real store code migrated, a private bus tap,
// pages served from 127.0.0.1, and Debian's Chromium with the extension loaded unpacked and
// GrubbleHelper registered as its native host.

import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, closeSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

// Loaded here rather than imported, so a machine without it is told what to run.
let chromium;
try {
    ({ chromium } = await import('playwright-core'));
} catch (error) {
    throw new Error('the browser tests need the npm package playwright-core: run scripts/install-deps ' +
                    `(or "npm ci" in tests/e2e)\n(${error.message})`);
}

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const EXTENSION_DIR = path.join(REPO, 'extension');
export const EXTENSION_ID = 'cnhfhbdoggjjpbijoljokgpmafkokkod';
const WAIT_MS = 15000;

export function setting(name) {
    const value = process.env[name];
    if (!value) {
        throw new Error(`${name} is not set: run the browser test through ctest`);
    }
    return value;
}

export const HELPER = setting('GRUBBLE_HELPER');

// Waits for check() to return something truthy, polling; fails with `what` at the deadline.
export async function eventually(check, what, timeoutMs = WAIT_MS) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await check();
        if (value) {
            return value;
        }
        if (Date.now() > deadline) {
            throw new Error(`timed out waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 25));
    }
}

// Every notification posted on the test's bus, in order.
export class BusTap {
    posted = [];
    #process;

    static async start() {
        const tap = new BusTap();
        tap.#process = spawn(setting('GRUBBLE_BUS_TAP'), [], { stdio: ['ignore', 'pipe', 'inherit'] });
        const lines = readline.createInterface({ input: tap.#process.stdout });
        await new Promise((resolve, reject) => {
            tap.#process.once('error', reject);
            tap.#process.once('exit', (code) => reject(new Error(`BusTap ended with ${code}`)));
            lines.on('line', (line) => {
                if (line === 'ready') {
                    resolve();
                } else {
                    tap.posted.push(JSON.parse(line));
                }
            });
        });
        return tap;
    }

    // A position to look from, so a test sees only what came after it.
    mark() {
        return this.posted.length;
    }

    since(mark, name) {
        return this.posted.slice(mark).filter((p) => p.name === name);
    }

    // The first notification called `name` after `mark` whose object passes `where`.
    waitFor(name, { after = 0, where = () => true } = {}) {
        return eventually(
            () => this.since(after, name).find((p) => where(p.object)),
            `notification ${name}`,
        );
    }

    stop() {
        this.#process.removeAllListeners('exit');
        this.#process.kill();
    }
}

// Pages with a title and an icon, at http://127.0.0.1:<port>/page/<name>.
export class PageServer {
    #server;
    origin;

    static async start() {
        const pages = new PageServer();
        const icon = readFileSync(path.join(EXTENSION_DIR, 'icons', 'alien-16.png'));
        pages.#server = http.createServer((request, response) => {
            const name = decodeURIComponent(request.url.replace(/^\/page\//, ''));
            if (request.url === '/icon.png') {
                response.writeHead(200, { 'content-type': 'image/png' }).end(icon);
            } else if (request.url.startsWith('/page/')) {
                response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
                response.end(
                    `<!doctype html><html><head><title>Page ${name}</title>` +
                        `<link rel="icon" href="/icon.png"></head><body>${name}</body></html>`,
                );
            } else {
                response.writeHead(404).end();
            }
        });
        await new Promise((resolve) => pages.#server.listen(0, '127.0.0.1', resolve));
        pages.origin = `http://127.0.0.1:${pages.#server.address().port}`;
        return pages;
    }

    url(name) {
        return `${this.origin}/page/${encodeURIComponent(name)}`;
    }

    stop() {
        this.#server.closeAllConnections();
        this.#server.close();
    }
}

// The desktop app itself, on an X server of its own (Xvfb), sharing the test's home and bus.
// Ends a child process and resolves once it has gone (killed outright if it lingers).
async function ended(child) {
    if (!child || child.exitCode !== null || child.signalCode !== null) {
        return;
    }
    const exited = new Promise((resolve) => child.once('exit', resolve));
    const stuck = setTimeout(() => child.kill('SIGKILL'), WAIT_MS);
    child.kill();
    await exited;
    clearTimeout(stuck);
}

export class RunningApp {
    #server;
    #app;
    display;

    static async start(home) {
        const app = new RunningApp();
        try {
            await app.#start(home);
        } catch (error) {
            await app.stop();
            throw error;
        }
        return app;
    }

    async #start(home) {
        // The server picks a free display and writes its number on descriptor 3 once it listens.
        // -noreset: without it the server resets whenever its last client leaves, and each
        // xdotool poll below is such a client; an app connecting mid-reset finds no display.
        this.#server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-noreset'], {
            stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
        });
        const number = await new Promise((resolve, reject) => {
            let text = '';
            this.#server.once('error', reject);
            this.#server.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
            this.#server.stdio[3].on('data', (chunk) => {
                text += chunk;
                if (text.includes('\n')) {
                    resolve(text.trim());
                }
            });
        });
        this.display = `:${number}`;
        const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), DISPLAY: this.display, QT_QPA_PLATFORM: 'xcb' };
        delete env.XDG_DATA_HOME;
        // What the app says goes to a file, so a test whose app never shows up says why.
        const log = path.join(home, 'grubble-app.log');
        const logFd = openSync(log, 'w');
        this.#app = spawn(setting('GRUBBLE_APP'), [], { env, stdio: ['ignore', logFd, logFd] });
        closeSync(logFd);
        let ended = null;
        this.#app.once('exit', (code, signal) => { ended = signal ?? `status ${code}`; });
        try {
            await eventually(() => ended || this.#windowNow('Grubble'), 'the window "Grubble"');
        } catch (error) {
            error.message += `\n(the app's output:\n${readFileSync(log, 'utf8')})`;
            throw error;
        }
        if (ended) {
            throw new Error(`the app ended (${ended}) before showing its window:\n${readFileSync(log, 'utf8')}`);
        }
    }

    // The X id of the app's window with this title, once it is on screen.
    window(title) {
        return eventually(() => this.#windowNow(title), `the window "${title}"`);
    }

    // The X id of the window with this title, or '' while there is none.
    #windowNow(title) {
        return this.#xdotool(['search', '--name', `^${title}$`]).trim();
    }

    // A click at (x, y) inside the window.
    click(id, x, y) {
        this.#xdotool(['mousemove', '--window', id, String(x), String(y), 'click', '1']);
    }

    #xdotool(args) {
        try {
            return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: this.display }, encoding: 'utf8' });
        } catch {
            return '';  // nothing found yet
        }
    }

    // Resolves once the app and its X server have ended, so neither outlives its test.
    async stop() {
        await ended(this.#app);
        this.#server?.removeAllListeners('exit');
        await ended(this.#server);
    }
}

// What a test of either browser shares: a temp HOME whose store the real store code migrated,
// the bus tap, the page server, the app when asked for, and the archive's files.
export class ArchiveWorld {
    root;
    home;
    dataDir;
    bus;
    pages;
    app;

    async startArchive(withApp) {
        this.root = mkdtempSync(path.join(os.tmpdir(), 'grubble-e2e-'));
        this.home = path.join(this.root, 'home');
        this.dataDir = path.join(this.home, '.local', 'share', 'com.grubble.app');
        execFileSync(setting('GRUBBLE_MIGRATE_STORE'), [this.dataDir]);
        if (withApp) {
            this.app = await RunningApp.start(this.home);
        }
        this.bus = await BusTap.start();
        this.pages = await PageServer.start();
    }

    // The environment the browser runs in: the test's home, and the data directory under it.
    browserEnvironment() {
        // In English whatever the machine's language: the tests read the extension's words.
        const env = {
            ...process.env, HOME: this.home, XDG_CONFIG_HOME: path.join(this.home, '.config'),
            LANGUAGE: 'en_US',
        };
        delete env.XDG_DATA_HOME;
        return env;
    }

    async stopArchive() {
        await this.app?.stop();
        this.bus?.stop();
        this.pages?.stop();
        if (this.root) {
            rmSync(this.root, { recursive: true, force: true });
        }
    }

    // Rows of the archive database, read with the sqlite3 shell.
    rows(sql) {
        const out = execFileSync('sqlite3', ['-json', path.join(this.dataDir, 'grubble.sqlite'), sql], {
            encoding: 'utf8',
        });
        return out.trim() ? JSON.parse(out) : [];
    }

    // A command line appended to outbound.json, the way the app writes one.
    appendCommand(command) {
        appendFileSync(path.join(this.dataDir, 'outbound.json'), `${JSON.stringify(command)}\n`);
    }

    setAsleep(asleep) {
        const flag = path.join(this.dataDir, 'asleep.flag');
        if (asleep) {
            writeFileSync(flag, '');
        } else {
            rmSync(flag, { force: true });
        }
    }

    // Process ids of the bridges this browser started, each with its arguments.
    bridges() {
        const found = [];
        for (const entry of readdirSync('/proc')) {
            if (!/^\d+$/.test(entry)) {
                continue;
            }
            try {
                const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
                const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
                if (cmdline[0] === HELPER && environ.includes(`HOME=${this.home}`)) {
                    found.push({ pid: Number(entry), args: cmdline.slice(1, -1) });
                }
            } catch {
                // gone meanwhile, or not ours to read
            }
        }
        return found;
    }

    bridgePids() {
        return this.bridges().map((bridge) => bridge.pid);
    }
}

export class World extends ArchiveWorld {
    context;
    worker;

    // With `app`, the desktop app runs too, started before the browser as a user would have it.
    static async start({ app = false } = {}) {
        const world = new World();
        try {
            await world.#start(app);
        } catch (error) {
            await world.stop();
            throw error;
        }
        return world;
    }

    async #start(withApp) {
        await this.startArchive(withApp);
        const profile = path.join(this.root, 'profile');
        // With its own profile, Chromium looks for native hosts inside it.
        execFileSync(path.join(REPO, 'scripts', 'install-host-manifest'), [
            HELPER,
            path.join(profile, 'NativeMessagingHosts'),
        ]);
        this.context = await chromium.launchPersistentContext(profile, {
            executablePath: '/usr/bin/chromium',
            headless: true,
            env: this.browserEnvironment(),
            args: [
                `--disable-extensions-except=${EXTENSION_DIR}`,
                `--load-extension=${EXTENSION_DIR}`,
                '--no-sandbox',
                '--disable-gpu',
                '--disable-quic',
                '--disable-background-networking',
                '--disable-component-update',
                '--no-first-run',
                '--disable-sync',
            ],
        });
        this.worker =
            this.context.serviceWorkers().find((w) => w.url().includes(EXTENSION_ID)) ??
            (await this.context.waitForEvent('serviceworker', {
                predicate: (w) => w.url().includes(EXTENSION_ID),
                timeout: WAIT_MS,
            }));
    }

    async stop() {
        await this.context?.close().catch(() => {});
        await this.stopArchive();
    }

    // Opens a page in a new tab of the browser's window; resolves with the Playwright page.
    async open(name) {
        const page = await this.context.newPage();
        await page.goto(this.pages.url(name));
        return page;
    }

    // Runs fn(arg) inside the extension's service worker.
    evaluate(fn, arg) {
        return this.worker.evaluate(fn, arg);
    }

    // The browser's tabs as the extension sees them.
    tabs() {
        return this.evaluate(() => chrome.tabs.query({}));
    }

    async tabOf(name) {
        const url = this.pages.url(name);
        return eventually(async () => (await this.tabs()).find((t) => t.url === url), `tab ${name}`);
    }
}
