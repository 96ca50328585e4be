// quillo-lsp through an independent LSP client. Expected addresses and bytes are worked
// by hand from the dialect's rules (numbers are hexadecimal, an offset is one digit).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Client, makeProject, protocol, startServer, killServers } = require('./client');

test.after(killServers);


// Addresses: ORG 8000 (8000H). START 8000 LD HL,TABLE = 21 11 80; 8003 LD A,(HL) = 7E;
// lib.inc: PRINT 8004 LD A,5 = 3E 05; 8006 DJNZ to 8006 = 10 FE; 8008 RET = C9;
// 8009 CALL PRINT = CD 04 80; 800C LD A,TABLE+10 reads TABLE+1 = 8012H: 3E 12;
// 800E JP START; TABLE 8011 DEFB 1,2,3; 8014 LD BC,CAFE = 01 FE CA; LDX is no
// instruction; START again at 8017 (a duplicate: the later value counts).
const MAIN = [
    '; main program',             // 0
    '        ORG 8000',           // 1
    'START:  LD HL,TABLE',        // 2
    '        LD A,(HL)',          // 3
    '        INCLUDE "lib.inc"',  // 4
    '        CALL PRINT',         // 5
    '        LD A,TABLE+10',      // 6
    '        JP START',           // 7
    'TABLE:  DEFB 1,2,3',         // 8
    '        LD BC,CAFE',         // 9
    '        LDX A,5',            // 10
    'START:  NOP',                // 11
].join('\n') + '\n';
const LIB = [
    'PRINT:  LD A,5',             // 0
    '.LOOP:  DJNZ PRINT.LOOP',    // 1
    '        RET',                // 2
    '        BADOP',              // 3
].join('\n') + '\n';

const at = (line, character) => ({ position: { line, character } });
const messages = (list) => list.map((d) => d.message.split('\n')[0]).sort();
const hoverText = (hover) => hover.contents.value;

async function started(files = { 'main.asm': MAIN, 'lib.inc': LIB }, options) {
    const folder = makeProject(files);
    const client = new Client(folder, options);
    const result = await client.initialize();
    return { client, folder, result };
}

test('initialize announces the features', async () => {
    const { client, result } = await started();
    const capabilities = result.capabilities;
    assert.equal(result.serverInfo.name, 'quillo-lsp');
    for (const feature of ['hoverProvider', 'definitionProvider', 'referencesProvider', 'documentSymbolProvider',
        'inlayHintProvider'])
        assert.ok(capabilities[feature], feature);
    assert.ok(capabilities.completionProvider);
    assert.equal(capabilities.textDocumentSync.change, protocol.TextDocumentSyncKind.Incremental);
    assert.equal(await client.stop(), 0);
});

test('diagnostics on open, in the main source and its include', async () => {
    const { client } = await started();
    await client.open('main.asm');
    const main = await client.diagnosticsWhen('main.asm', (list) => list.some((d) => /^Syntax Error/.test(d.message)));
    const error = main.find((d) => d.severity === protocol.DiagnosticSeverity.Error);
    assert.equal(error.message.split('\n')[0], 'Syntax Error');
    assert.deepEqual(error.range, { start: { line: 10, character: 8 }, end: { line: 10, character: 11 } });  // LDX
    assert.equal(main.filter((d) => d.severity === protocol.DiagnosticSeverity.Error).length, 1);
    // The duplicate START, with the first definition as related information.
    const duplicate = main.find((d) => /Duplicate Label/.test(d.message));
    assert.equal(duplicate.severity, protocol.DiagnosticSeverity.Warning);
    assert.equal(duplicate.range.start.line, 11);
    assert.ok(duplicate.relatedInformation.some((r) => r.location.uri === client.uri('main.asm') &&
        r.location.range.start.line === 2));
    // The trap of TABLE+10, read as TABLE+1: a warning within the expression.
    const trap = main.find((d) => d.range.start.line === 6 && /TABLE\+1\b/.test(d.message));
    assert.equal(trap.severity, protocol.DiagnosticSeverity.Warning);
    assert.ok(trap.range.start.character >= 13 && trap.range.end.character <= 21, JSON.stringify(trap.range));

    // The include's own error is published for the include, with the INCLUDE line that brought it in.
    const lib = await client.diagnosticsWhen('lib.inc', (list) => list.length === 1);
    assert.equal(lib[0].range.start.line, 3);
    assert.equal(lib[0].message.split('\n')[0], 'Syntax Error');
    const chain = lib[0].relatedInformation.find((r) => /included from/.test(r.message));
    assert.equal(chain.location.uri, client.uri('main.asm'));
    assert.equal(chain.location.range.start.line, 4);

    assert.equal(await client.stop(), 0);
});

test('diagnostics on every change, from the unsaved text', async () => {
    const { client } = await started();
    await client.open('main.asm');
    await client.diagnosticsWhen('main.asm', (list) => list.some((d) => /^Syntax Error/.test(d.message)));
    // An incremental change: LDX becomes LD; the error goes, the warnings stay.
    await client.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
        textDocument: { uri: client.uri('main.asm'), version: 2 },
        contentChanges: [{ range: { start: { line: 10, character: 8 }, end: { line: 10, character: 11 } }, text: 'LD' }],
    });
    const changed = await client.diagnosticsWhen('main.asm', (list) => !list.some((d) => d.range.start.line === 10));
    assert.ok(!changed.some((d) => d.severity === protocol.DiagnosticSeverity.Error));
    assert.ok(changed.some((d) => /Duplicate Label/.test(d.message)));

    // A whole-text change that is never saved: the analysis reads the buffer, not the disk.
    // JR at 8014H cannot reach 9000H.
    await client.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
        textDocument: { uri: client.uri('main.asm'), version: 3 },
        contentChanges: [{ text: MAIN.replace('START:  NOP', 'AGAIN:  NOP').replace('LD BC,CAFE', 'JR 9000') }],
    });
    const again = await client.diagnosticsWhen('main.asm', (list) => list.some((d) => d.range.start.line === 9));
    assert.deepEqual(messages(again.filter((d) => d.severity === protocol.DiagnosticSeverity.Error)),
        ['Jump Relative Out of Range', 'Syntax Error']);
    assert.ok(!again.some((d) => /Duplicate Label/.test(d.message)));
    assert.equal(await client.stop(), 0);
});

test('an include opened alone is analysed within its main source', async () => {
    const { client } = await started();
    await client.open('lib.inc');
    const lib = await client.diagnosticsWhen('lib.inc', (list) => list.length === 1);
    assert.equal(lib[0].range.start.line, 3);
    // The main source's errors come with it: lib.inc alone has no LDX line.
    await client.diagnosticsWhen('main.asm', (list) => list.some((d) => /^Syntax Error/.test(d.message)));
    // Hover in the include knows the main source's labels.
    const hover = await client.request(protocol.HoverRequest.type, 'lib.inc', at(0, 2));
    assert.match(hoverText(hover), /\*\*PRINT\*\* = 8004H \(32772\)/);
    assert.equal(await client.stop(), 0);
});

test("an include's unsaved text counts in the analysis of its main source", async () => {
    const { client } = await started();
    await client.open('lib.inc');
    await client.diagnosticsWhen('lib.inc', (list) => list.length === 1);
    await client.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
        textDocument: { uri: client.uri('lib.inc'), version: 2 },
        contentChanges: [{ range: { start: { line: 3, character: 8 }, end: { line: 3, character: 13 } }, text: 'NOP' }],
    });
    await client.diagnosticsWhen('lib.inc', (list) => list.length === 0);
    assert.equal(await client.stop(), 0);
});

test('the setting quillo.mainSource names the main source', async () => {
    const files = {
        'a.asm': '        INCLUDE "shared.inc"\n        NOP\n',
        'b.asm': '        ORG 9000\n        INCLUDE "shared.inc"\n',
        'shared.inc': 'HERE:   NOP\n',
    };
    const { client } = await started(files, { quillo: { mainSource: 'b.asm' } });
    await client.open('shared.inc');
    const hover = await client.request(protocol.HoverRequest.type, 'shared.inc', at(0, 1));
    assert.match(hoverText(hover), /\*\*HERE\*\* = 9000H/);
    assert.equal(await client.stop(), 0);
});

test('hover: labels, numbers, names read as numbers, instructions', async () => {
    const { client } = await started();
    await client.open('main.asm');
    const cases = [
        // [line, character, expected pattern]
        [2, 15, /\*\*TABLE\*\* = 8011H \(32785\)[\s\S]*label defined at main\.asm:9/],
        [6, 20, /`10` is a hexadecimal number: 0010H \(16\)[\s\S]*`TABLE\+10` is read as `TABLE\+1`[\s\S]*= 8012H \(32786\)/],
        [9, 15, /`CAFE` is no label: it is read as the number CAFEH \(51966\)/],
        [2, 9, /at 8000H: 21 11 80/],
        [5, 9, /at 8009H: CD 04 80/],
        [7, 12, /\*\*START\*\* = 8017H[\s\S]*defined 2 times/],
    ];
    for (const [line, character, pattern] of cases) {
        const hover = await client.request(protocol.HoverRequest.type, 'main.asm', at(line, character));
        assert.ok(hover, `hover at ${line}:${character}`);
        assert.match(hoverText(hover), pattern, `hover at ${line}:${character}`);
    }
    assert.equal(await client.request(protocol.HoverRequest.type, 'main.asm', at(0, 3)), null);  // a comment
    assert.equal(await client.stop(), 0);
});

test('definition across an include, of a local label, and of an INCLUDE name; references', async () => {
    const { client } = await started();
    await client.open('main.asm');
    const print = await client.request(protocol.DefinitionRequest.type, 'main.asm', at(5, 14));
    assert.deepEqual(print, [{ uri: client.uri('lib.inc'), range: { start: { line: 0, character: 0 }, end: { line: 0, character: 5 } } }]);

    await client.open('lib.inc');
    const local = await client.request(protocol.DefinitionRequest.type, 'lib.inc', at(1, 20));
    assert.deepEqual(local, [{ uri: client.uri('lib.inc'), range: { start: { line: 1, character: 0 }, end: { line: 1, character: 5 } } }]);

    const file = await client.request(protocol.DefinitionRequest.type, 'main.asm', at(4, 20));
    assert.equal(file[0].uri, client.uri('lib.inc'));

    const references = await client.request(protocol.ReferencesRequest.type, 'main.asm',
        { ...at(8, 2), context: { includeDeclaration: true } });
    assert.deepEqual(references.map((r) => [r.range.start.line, r.range.start.character]).sort(),
        [[2, 14], [6, 13], [8, 0]]);
    const uses = await client.request(protocol.ReferencesRequest.type, 'main.asm',
        { ...at(7, 12), context: { includeDeclaration: false } });
    assert.deepEqual(uses.map((r) => r.range.start.line), [7]);
    assert.equal(await client.stop(), 0);
});

test('document symbols, completion and inlay hints', async () => {
    // The hints without their T-states, which a setting turns off.
    const { client } = await started(undefined, { quillo: { inlayHints: { tStates: false } } });
    await client.open('main.asm');
    const symbols = await client.request(protocol.DocumentSymbolRequest.type, 'main.asm', {});
    assert.deepEqual(symbols.map((s) => [s.name, s.kind, s.range.start.line]), [
        ['START', protocol.SymbolKind.Function, 2],
        ['lib.inc', protocol.SymbolKind.File, 4],
        ['TABLE', protocol.SymbolKind.Function, 8],
        ['START', protocol.SymbolKind.Function, 11],
    ]);

    const mnemonics = await client.request(protocol.CompletionRequest.type, 'main.asm', at(9, 10));
    const ld = mnemonics.items.find((item) => item.label === 'LD');
    assert.ok(ld, 'LD is offered after "LD"');
    assert.match(ld.documentation.value, /^LD A,n$/m);
    assert.ok(mnemonics.items.some((item) => item.label === 'LDIR'));
    const labels = await client.request(protocol.CompletionRequest.type, 'main.asm', at(6, 15));
    assert.deepEqual(labels.items.map((item) => item.label), ['TABLE']);

    const hints = await client.request(protocol.InlayHintRequest.type, 'main.asm',
        { range: { start: { line: 0, character: 0 }, end: { line: 11, character: 0 } } });
    const byLine = Object.fromEntries(hints.map((hint) => [hint.position.line, hint.label]));
    assert.deepEqual(byLine, {
        2: '8000: 21 11 80', 3: '8003: 7E', 5: '8009: CD 04 80', 6: '800C: 3E 12', 7: '800E: C3 17 80',
        8: '8011: 01 02 03', 9: '8014: 01 FE CA', 11: '8017: 00',
    });
    assert.equal(await client.stop(), 0);
});

// Raw bytes on the server's input, and what comes back on its output.
class RawSession {
    constructor() {
        this.process = startServer();
        this.output = Buffer.alloc(0);
        this.process.stdout.on('data', (chunk) => { this.output = Buffer.concat([this.output, chunk]); });
        this.exited = new Promise((resolve) => this.process.on('exit', (code) => resolve(code)));
    }
    static frame(message) {
        const body = Buffer.from(typeof message === 'string' ? message : JSON.stringify(message));
        return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
    }
    send(...parts) { this.process.stdin.write(Buffer.concat(parts.map((part) => Buffer.isBuffer(part) ? part : RawSession.frame(part)))); }
    // Every message read so far; the output must be nothing but framed messages.
    messages() {
        const found = [];
        let rest = this.output;
        while (rest.length > 0) {
            const text = rest.toString('latin1');
            const match = /^Content-Length: (\d+)\r\n\r\n/.exec(text);
            assert.ok(match, `output that is no message: ${JSON.stringify(text.slice(0, 80))}`);
            const start = match[0].length, length = Number(match[1]);
            if (rest.length < start + length)
                break;
            found.push(JSON.parse(rest.subarray(start, start + length).toString('utf8')));
            rest = rest.subarray(start + length);
        }
        return found;
    }
    async response(id, milliseconds = 10000) {
        const deadline = Date.now() + milliseconds;
        while (Date.now() < deadline) {
            const found = this.messages().find((message) => message.id === id && !message.method);
            if (found)
                return found;
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        throw new Error(`no response ${JSON.stringify(id)}; output: ${this.output.toString('latin1').slice(0, 400)}`);
    }
}

test('bad input: framing, JSON, unknown methods, cancellation, hostile documents', async () => {
    const hostile = {
        'nul.asm': 'START: NOP\0\0 LD A,\0\n\0',
        'missing.asm': '        INCLUDE "nowhere.inc"\n        NOP\n',
        'huge.asm': '        NOP\n'.repeat(200000),
    };
    const folder = makeProject({ 'main.asm': MAIN, 'lib.inc': LIB, ...hostile });
    const session = new RawSession();
    const uri = (name) => require('node:url').pathToFileURL(path.join(folder, name)).href;
    session.send({ jsonrpc: '2.0', id: 'before', method: 'textDocument/hover', params: {} });
    assert.equal((await session.response('before')).error.code, -32002);
    session.send({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {}, rootUri: uri('') } });
    assert.ok((await session.response(1)).result.capabilities);
    session.send({ jsonrpc: '2.0', method: 'initialized', params: {} });

    // A header block without a length is dropped; a body that is no JSON gets a parse error.
    session.send(Buffer.from('Content-Type: nothing\r\n\r\n'), Buffer.from('X-Garbage\r\n\r\n'));
    session.send('{"jsonrpc":"2.0","id":2,"method":');
    session.send({ jsonrpc: '2.0', id: 3, method: 'no/suchMethod', params: {} });
    session.send({ jsonrpc: '2.0', method: 'no/suchNotification', params: {} });
    session.send({ jsonrpc: '2.0', id: 4, method: 'textDocument/hover', params: { textDocument: 5 } });
    session.send([1, 2, 3]);
    assert.equal((await session.response(null)).error.code, -32700);
    assert.equal((await session.response(3)).error.code, -32601);
    assert.equal((await session.response(4)).error.code, -32602);

    // A request and its cancellation arrive together: the request is answered as cancelled.
    session.send({ jsonrpc: '2.0', id: 5, method: 'textDocument/references',
                   params: { textDocument: { uri: uri('main.asm') }, position: { line: 2, character: 15 }, context: { includeDeclaration: true } } },
                 { jsonrpc: '2.0', method: '$/cancelRequest', params: { id: 5 } });
    assert.equal((await session.response(5)).error.code, -32800);

    // NUL bytes, a missing include and a document past the line capacity leave it running.
    const open = (name, text) => session.send({ jsonrpc: '2.0', method: 'textDocument/didOpen',
        params: { textDocument: { uri: uri(name), languageId: 'z80', version: 1, text } } });
    for (const [name, text] of Object.entries(hostile))
        open(name, text);
    session.send({ jsonrpc: '2.0', id: 6, method: 'textDocument/hover',
                   params: { textDocument: { uri: uri('missing.asm') }, position: { line: 1, character: 9 } } });
    assert.match((await session.response(6)).result.contents.value, /at 0000H: 00/);
    const published = (name) => session.messages().filter((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === uri(name));
    assert.match(published('missing.asm').at(-1).params.diagnostics[0].message, /File nowhere\.inc Not Found/);
    assert.ok(published('huge.asm').at(-1).params.diagnostics.some((d) => /Too Many Source Lines/.test(d.message)));

    // exit without shutdown: exit code 1.
    session.send({ jsonrpc: '2.0', method: 'exit' });
    assert.equal(await session.exited, 1);
    session.messages();  // nothing but protocol on the output
});

test('shutdown then exit ends the server with exit code 0; requests after shutdown are refused', async () => {
    const session = new RawSession();
    session.send({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {} } });
    await session.response(1);
    session.send({ jsonrpc: '2.0', id: 2, method: 'shutdown' });
    assert.equal((await session.response(2)).result, null);
    session.send({ jsonrpc: '2.0', id: 3, method: 'textDocument/hover', params: {} });
    assert.equal((await session.response(3)).error.code, -32600);
    session.send({ jsonrpc: '2.0', method: 'exit' });
    assert.equal(await session.exited, 0);
});
