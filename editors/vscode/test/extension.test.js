// The VS Code extension: it packages into a .vsix with @vscode/vsce, its grammar tokenises
// the dialect as expected (vscode-textmate with vscode-oniguruma, VS Code's own engine), its
// problem matcher reads the lines quillo-run prints, and it declares the semantic token
// types of quillo-lsp that VS Code does not know.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const extension = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));

// The names of the entries of a zip file, from its central directory.
function zipEntries(file) {
    const zip = fs.readFileSync(file);
    const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
    assert.ok(end >= 0, 'a zip file');
    const count = zip.readUInt16LE(end + 10);
    let at = zip.readUInt32LE(end + 16);
    const names = [];
    for (let i = 0; i < count; ++i) {
        assert.equal(zip.readUInt32LE(at), 0x02014b50);
        const nameLength = zip.readUInt16LE(at + 28), extraLength = zip.readUInt16LE(at + 30),
            commentLength = zip.readUInt16LE(at + 32);
        names.push(zip.toString('utf8', at + 46, at + 46 + nameLength));
        at += 46 + nameLength + extraLength + commentLength;
    }
    return names;
}

test('the extension packages into a .vsix with its client, grammar and settings', () => {
    const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-vsix-')), 'quillo-z80.vsix');
    execFileSync(process.execPath, [path.join(extension, 'node_modules/@vscode/vsce/vsce'), 'package',
        '--skip-license', '--allow-missing-repository', '--out', out], { cwd: extension, stdio: 'pipe' });
    const entries = zipEntries(out);
    for (const needed of ['extension.vsixmanifest', 'extension/package.json', 'extension/extension.js',
        'extension/language-configuration.json', 'extension/syntaxes/quillo-z80.tmLanguage.json',
        'extension/node_modules/vscode-languageclient/package.json'])
        assert.ok(entries.includes(needed), `${needed} is packaged`);
    // The test tools stay out.
    assert.ok(!entries.some((entry) => /node_modules\/(@vscode\/vsce|vscode-textmate|vscode-oniguruma)\//.test(entry)));
    assert.ok(!entries.some((entry) => entry.startsWith('extension/test/')));

    const settings = manifest.contributes.configuration.properties;
    assert.equal(settings['quillo.serverPath'].default, 'quillo-lsp');
    for (const setting of ['quillo.mainSource', 'quillo.warnings', 'quillo.programFolder', 'quillo.inlayHints.tStates'])
        assert.ok(settings[setting], setting);
    const configuration = JSON.parse(fs.readFileSync(path.join(extension, 'language-configuration.json'), 'utf8'));
    assert.equal(configuration.comments.lineComment, ';');
    assert.deepEqual(configuration.brackets, [['(', ')']]);
});

test('the grammar tokenises the dialect', async () => {
    const textmate = require('vscode-textmate');
    const oniguruma = require('vscode-oniguruma');
    const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
    const registry = new textmate.Registry({
        onigLib: Promise.resolve({
            createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
            createOnigString: (text) => new oniguruma.OnigString(text),
        }),
        loadGrammar: async () => textmate.parseRawGrammar(
            fs.readFileSync(path.join(extension, manifest.contributes.grammars[0].path), 'utf8'), 'grammar.json'),
    });
    const grammar = await registry.loadGrammar('source.quillo-z80');

    // Each line with the scope (its last part before ".quillo-z80") of chosen pieces of text.
    const cases = [
        ['START:  ld hl,TABLE+10 ; hl: the table', {
            'START': 'entity.name.label', 'ld': 'keyword.other.mnemonic', 'hl': 'variable.language.register',
            'TABLE': 'variable.other.label', '10': 'constant.numeric.hex', '; hl: the table': 'comment.line.semicolon' }],
        ['.LOOP:  DJNZ START.LOOP', { '.LOOP': 'entity.name.label.local', 'DJNZ': 'keyword.other.mnemonic',
            'START.LOOP': 'variable.other.label' }],
        ['PRINT   EQU 33', { 'PRINT': 'entity.name.constant', 'EQU': 'keyword.control.directive', '33': 'constant.numeric.hex' }],
        ['        DEFM "HI, YOU"', { 'DEFM': 'keyword.control.directive', '"HI, YOU"': 'string.quoted.double' }],
        ['        DEFM "A;B"', { '"A': 'string.quoted.double', ';B"': 'comment.line.semicolon' }],
        ['        CP \'a\'', { 'CP': 'keyword.other.mnemonic', '\'a\'': 'constant.character' }],
        ['        JP NZ,$+3', { 'NZ': 'keyword.other.condition', '$': 'constant.language.location-counter', '3': 'constant.numeric.hex' }],
        ['        LD A,0FFH', { '0FFH': 'constant.numeric.hex' }],
        ['        DEFB %1010,#1F', { '%1010': 'constant.numeric.binary', '#1F': 'constant.numeric.hex' }],
        ['        EX AF,AF\'', { 'EX': 'keyword.other.mnemonic', 'AF\'': 'variable.language.register' }],
        ['        INCLUDE "lib.inc"', { 'INCLUDE': 'keyword.control.directive', '"lib.inc"': 'string.quoted.double' }],
        ['        .z80', { '.z80': 'keyword.control.directive.processor' }],
    ];
    let state = textmate.INITIAL;
    for (const [line, expected] of cases) {
        const { tokens, ruleStack } = grammar.tokenizeLine(line, state);
        state = ruleStack;
        const scopes = {};
        for (const token of tokens)
            scopes[line.slice(token.startIndex, token.endIndex)] = token.scopes.at(-1).replace(/\.quillo-z80$/, '');
        for (const [text, scope] of Object.entries(expected))
            assert.equal(scopes[text], scope, `${JSON.stringify(text)} in ${JSON.stringify(line)}: ${JSON.stringify(scopes)}`);
    }
});

test('the problem matcher reads the error lines of quillo-run', () => {
    const quilloRun = process.env.QUILLO_RUN;
    assert.ok(quilloRun && fs.existsSync(quilloRun), 'QUILLO_RUN names quillo-run (ctest sets it)');
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-matcher-'));
    const matcher = manifest.contributes.problemMatchers[0];
    const pattern = new RegExp(matcher.pattern.regexp);
    // An error at its token, and one at a line with no token to point at: the label table runs
    // full (65535 labels) at a line that holds a label alone.
    const labels = Array.from({ length: 65536 }, (_, i) => `L${i}:`).join('\n');
    const cases = [
        { text: '        ORG 8000\n        LDX A,5\n        NOP\n', line: '2', column: '9', message: /^Syntax Error\b/ },
        { text: `        ORG 8000\n${labels}\n`, line: '65537', column: undefined, message: /^Too Many Labels$/ },
    ];
    for (const [index, expected] of cases.entries()) {
        const source = path.join(folder, `game${index}.asm`);
        fs.writeFileSync(source, expected.text);
        const run = spawnSync(quilloRun, [source], { encoding: 'utf8' });
        const found = run.stderr.split(/\r?\n/).map((line) => pattern.exec(line)).filter(Boolean);
        assert.equal(found.length, 1, run.stderr);
        const match = found[0];
        assert.equal(match[matcher.pattern.file], source);
        assert.equal(match[matcher.pattern.line], expected.line);
        assert.equal(match[matcher.pattern.column], expected.column);
        assert.equal(match[matcher.pattern.severity], 'error');
        assert.match(match[matcher.pattern.message], expected.message);
    }
});

// The legend of the semantic tokens that quillo-lsp announces at initialize.
function serverLegend() {
    const server = spawnSync(process.env.QUILLO_LSP, [], {
        input: [{ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {} } },
                { jsonrpc: '2.0', id: 2, method: 'shutdown' }, { jsonrpc: '2.0', method: 'exit' }]
            .map((message) => JSON.stringify(message))
            .map((body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`).join(''),
        encoding: 'utf8',
    });
    const body = server.stdout.slice(server.stdout.indexOf('\r\n\r\n') + 4);
    const answer = JSON.parse(body.slice(0, body.indexOf('Content-Length') < 0 ? undefined : body.indexOf('Content-Length')));
    return answer.result.capabilities.semanticTokensProvider.legend;
}

test('the semantic token types and modifiers of quillo-lsp are declared, each with a scope', () => {
    assert.ok(process.env.QUILLO_LSP && fs.existsSync(process.env.QUILLO_LSP), 'QUILLO_LSP names quillo-lsp (ctest sets it)');
    const legend = serverLegend();
    // What VS Code knows without a declaration.
    const standardTypes = ['namespace', 'class', 'enum', 'interface', 'struct', 'typeParameter', 'type', 'parameter',
        'variable', 'property', 'enumMember', 'decorator', 'event', 'function', 'method', 'macro', 'label', 'comment',
        'string', 'keyword', 'number', 'regexp', 'operator'];
    const standardModifiers = ['declaration', 'definition', 'readonly', 'static', 'deprecated', 'abstract', 'async',
        'modification', 'documentation', 'defaultLibrary'];
    const contributes = manifest.contributes;
    const declaredTypes = Object.fromEntries(contributes.semanticTokenTypes.map((type) => [type.id, type]));
    for (const type of legend.tokenTypes.filter((type) => !standardTypes.includes(type)))
        assert.ok(declaredTypes[type] && standardTypes.includes(declaredTypes[type].superType), `${type} is declared`);
    const declaredModifiers = contributes.semanticTokenModifiers.map((modifier) => modifier.id);
    for (const modifier of legend.tokenModifiers.filter((modifier) => !standardModifiers.includes(modifier)))
        assert.ok(declaredModifiers.includes(modifier), `${modifier} is declared`);
    // Themes without semantic colours take these scopes: a name read as a number stands apart.
    const scopes = contributes.semanticTokenScopes.find((entry) => entry.language === 'quillo-z80').scopes;
    for (const type of Object.keys(declaredTypes))
        assert.ok(scopes[type]?.length, `${type} has a scope`);
    assert.ok(!scopes.nameAsNumber.some((scope) => scope.startsWith('constant.numeric') || scope.includes('label')));
});
