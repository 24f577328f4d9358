// A client for Marionette, the remote protocol built into Firefox: "<length>:<JSON>" packets
// over TCP, a command being [0, id, name, parameters] and its answer [1, id, error, result].

import net from 'node:net';

export class Marionette {
    #socket;
    #buffer = Buffer.alloc(0);
    #waiting = [];
    #pending = new Map();
    #nextId = 1;
    #closed = null;

    static async connect(port) {
        const client = new Marionette();
        await client.#open(port);
        return client;
    }

    async #open(port) {
        this.#socket = net.connect(port, '127.0.0.1');
        this.#socket.on('data', (chunk) => this.#received(chunk));
        this.#socket.on('error', (error) => this.#fail(error));
        this.#socket.on('close', () => this.#fail(new Error('Marionette closed the connection')));
        const hello = await new Promise((resolve, reject) => this.#waiting.push({ resolve, reject }));
        if (hello.applicationType !== 'gecko') {
            throw new Error(`not Marionette: ${JSON.stringify(hello)}`);
        }
        await this.command('WebDriver:NewSession', { capabilities: {} });
    }

    // Sends a command; resolves with its result, or rejects with the error Firefox gave.
    command(name, parameters = {}) {
        if (this.#closed) {
            return Promise.reject(this.#closed);
        }
        const id = this.#nextId++;
        const body = Buffer.from(JSON.stringify([0, id, name, parameters]));
        this.#socket.write(`${body.length}:`);
        this.#socket.write(body);
        return new Promise((resolve, reject) => this.#pending.set(id, { resolve, reject, name }));
    }

    close() {
        this.#socket?.destroy();
    }

    #received(chunk) {
        this.#buffer = Buffer.concat([this.#buffer, chunk]);
        for (;;) {
            const colon = this.#buffer.indexOf(':');
            if (colon < 0) {
                return;
            }
            const length = Number(this.#buffer.subarray(0, colon).toString());
            if (this.#buffer.length < colon + 1 + length) {
                return;
            }
            const packet = JSON.parse(this.#buffer.subarray(colon + 1, colon + 1 + length).toString());
            this.#buffer = this.#buffer.subarray(colon + 1 + length);
            this.#dispatch(packet);
        }
    }

    #dispatch(packet) {
        if (!Array.isArray(packet)) {
            this.#waiting.shift()?.resolve(packet);
            return;
        }
        const [, id, error, result] = packet;
        const entry = this.#pending.get(id);
        if (!entry) {
            return;
        }
        this.#pending.delete(id);
        if (error) {
            entry.reject(new Error(`${entry.name}: ${error.error}: ${error.message}`));
        } else {
            entry.resolve(result);
        }
    }

    #fail(error) {
        this.#closed ??= error;
        for (const entry of [...this.#waiting, ...this.#pending.values()]) {
            entry.reject(error);
        }
        this.#waiting = [];
        this.#pending.clear();
    }
}
