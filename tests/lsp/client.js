// A language client for the tests: quillo-lsp started as an editor starts it, spoken to
// through vscode-jsonrpc and vscode-languageserver-protocol.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const rpc = require('vscode-jsonrpc/node');
const protocol = require('vscode-languageserver-protocol/node');

const serverPath = process.env.QUILLO_LSP;
if (!serverPath || !fs.existsSync(serverPath))
    throw new Error('QUILLO_LSP must name the quillo-lsp program (ctest sets it)');

const uriOf = (file) => pathToFileURL(file).href;

// Every server started, so that a failed test leaves none running.
const started = new Set();
function startServer() {
    const child = spawn(serverPath, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    started.add(child);
    child.on('exit', () => started.delete(child));
    return child;
}
function killServers() {
    for (const child of started)
        child.kill('SIGKILL');
}

// A folder of source files: { 'main.asm': 'text', 'data/x.bin': Buffer, ... }.
function makeProject(files) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-lsp-'));
    for (const [name, text] of Object.entries(files)) {
        fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
        fs.writeFileSync(path.join(folder, name), text);
    }
    return folder;
}

// A text with protocol edits applied; positions count UTF-16 units, as JavaScript strings do.
function applyEdits(text, edits) {
    const lines = text.split('\n');
    const offset = (position) => lines.slice(0, position.line).reduce((sum, line) => sum + line.length + 1, 0) +
        position.character;
    const sorted = [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start));
    for (const edit of sorted)
        text = text.slice(0, offset(edit.range.start)) + edit.newText + text.slice(offset(edit.range.end));
    return text;
}

class Client {
    constructor(folder, initializationOptions) {
        this.folder = folder;
        this.initializationOptions = initializationOptions;
        this.process = startServer();
        this.exited = new Promise((resolve) => this.process.on('exit', (code) => resolve(code)));
        this.stdoutBytes = [];
        this.connection = protocol.createProtocolConnection(
            new rpc.StreamMessageReader(this.process.stdout), new rpc.StreamMessageWriter(this.process.stdin));
        this.diagnostics = new Map();  // uri -> the last diagnostics published
        this.messages = [];  // window/showMessage
        this.waiters = [];
        this.connection.onNotification(protocol.ShowMessageNotification.type, (params) => this.messages.push(params));
        this.connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
            this.diagnostics.set(params.uri, params.diagnostics);
            this.waiters = this.waiters.filter((waiter) => !waiter());
        });
        this.connection.listen();
    }

    async initialize() {
        const result = await this.connection.sendRequest(protocol.InitializeRequest.type, {
            processId: process.pid,
            rootUri: uriOf(this.folder),
            workspaceFolders: [{ uri: uriOf(this.folder), name: 'project' }],
            capabilities: {},
            initializationOptions: this.initializationOptions,
        });
        await this.connection.sendNotification(protocol.InitializedNotification.type, {});
        return result;
    }

    uri(name) { return uriOf(path.join(this.folder, name)); }

    open(name, text) {
        if (text === undefined)
            text = fs.readFileSync(path.join(this.folder, name), 'utf8');
        return this.connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
            textDocument: { uri: this.uri(name), languageId: 'z80', version: 1, text },
        });
    }

    // Resolves with the diagnostics of a file once they satisfy test.
    diagnosticsWhen(name, test, milliseconds = 10000) {
        const uri = this.uri(name);
        return new Promise((resolve, reject) => {
            const check = () => {
                const list = this.diagnostics.get(uri);
                if (list && test(list)) {
                    clearTimeout(timer);
                    resolve(list);
                    return true;
                }
                return false;
            };
            const timer = setTimeout(() => reject(new Error(
                `no fitting diagnostics for ${name}: last ${JSON.stringify(this.diagnostics.get(uri))}`)), milliseconds);
            if (!check())
                this.waiters.push(check);
        });
    }

    // Replaces a document's whole text, as an editor sends a change.
    change(name, text, version) {
        return this.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
            textDocument: { uri: this.uri(name), version }, contentChanges: [{ text }],
        });
    }

    configure(settings) {
        return this.connection.sendNotification(protocol.DidChangeConfigurationNotification.type, { settings });
    }

    request(type, name, params) {
        return this.connection.sendRequest(type, { textDocument: { uri: this.uri(name) }, ...params });
    }

    async stop() {
        await this.connection.sendRequest(protocol.ShutdownRequest.type);
        await this.connection.sendNotification(protocol.ExitNotification.type);
        const code = await this.exited;
        this.connection.dispose();
        return code;
    }
}

module.exports = { Client, makeProject, uriOf, serverPath, protocol, startServer, killServers, applyEdits };
