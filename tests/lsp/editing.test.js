// quillo-lsp's editing features through an independent LSP client: rename, quick fixes,
// semantic tokens, completion, T-states, workspace symbols, folding and the settings.
// Expected values are worked by hand from the dialect's rules; the T-states come from the
// published Z80 timing tables.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Client, makeProject, protocol, killServers, applyEdits } = require('./client');

test.after(killServers);

const at = (line, character) => ({ position: { line, character } });
const lines = (...list) => list.join('\n') + '\n';

async function started(files, options) {
    const folder = makeProject(files);
    const client = new Client(folder, options);
    const result = await client.initialize();
    for (const name of Object.keys(files))
        if (/\.(asm|inc)$/.test(name))
            await client.open(name, files[name]);
    return { client, folder, result };
}

// ---- Rename

const RENAME_MAIN = lines(
    '        ORG 8000',        // 0
    'START:  CALL PRINT',      // 1
    '        JP print.loop',   // 2  the local label of PRINT, written in full
    '        INCLUDE "lib.inc"', // 3
    'COUNT   EQU 5',           // 4
    '        LD A,COUNT');     // 5
const RENAME_LIB = lines(
    'PRINT:  LD B,COUNT',      // 0
    '.LOOP:  DJNZ PRINT.LOOP', // 1
    '        RET');            // 2

// Applies a workspace edit to the client's copies of the texts and sends them.
async function applyWorkspaceEdit(client, texts, edit, version) {
    for (const [uri, edits] of Object.entries(edit.changes)) {
        const name = Object.keys(texts).find((file) => client.uri(file) === uri);
        assert.ok(name, `an edit of a file of the program: ${uri}`);
        texts[name] = applyEdits(texts[name], edits);
        await client.change(name, texts[name], version);
    }
}

test('rename a label across an include, with its local labels written in full', async () => {
    const texts = { 'main.asm': RENAME_MAIN, 'lib.inc': RENAME_LIB };
    const { client } = await started(texts);
    const prepared = await client.request(protocol.PrepareRenameRequest.type, 'main.asm', at(1, 15));
    assert.deepEqual(prepared, { range: { start: { line: 1, character: 13 }, end: { line: 1, character: 18 } }, placeholder: 'PRINT' });

    const edit = await client.request(protocol.RenameRequest.type, 'main.asm', { ...at(1, 15), newName: 'SHOW' });
    await applyWorkspaceEdit(client, texts, edit, 2);
    assert.equal(texts['main.asm'], RENAME_MAIN.replace('CALL PRINT', 'CALL SHOW').replace('print.loop', 'SHOW.loop'));
    assert.equal(texts['lib.inc'], lines('SHOW:  LD B,COUNT', '.LOOP:  DJNZ SHOW.LOOP', '        RET'));
    // The program still assembles: CALL (3 bytes) and JP (3) put SHOW at 8006H.
    await client.diagnosticsWhen('lib.inc', (list) => list.length === 0);
    const hover = await client.request(protocol.HoverRequest.type, 'main.asm', at(1, 14));
    assert.match(hover.contents.value, /\*\*SHOW\*\* = 8006H \(32774\)/);
    assert.equal(await client.stop(), 0);
});

test('rename a local label and an EQU name; refuse names read as numbers or taken', async () => {
    const texts = { 'main.asm': RENAME_MAIN, 'lib.inc': RENAME_LIB };
    const { client } = await started(texts);
    const prepared = await client.request(protocol.PrepareRenameRequest.type, 'lib.inc', at(1, 2));
    assert.equal(prepared.placeholder, '.LOOP');
    const local = await client.request(protocol.RenameRequest.type, 'lib.inc', { ...at(1, 2), newName: 'again' });
    const local_texts = { ...texts };
    for (const [uri, edits] of Object.entries(local.changes))
        for (const name of Object.keys(local_texts))
            if (client.uri(name) === uri)
                local_texts[name] = applyEdits(local_texts[name], edits);
    assert.equal(local_texts['lib.inc'], lines('PRINT:  LD B,COUNT', '.again:  DJNZ PRINT.again', '        RET'));
    assert.equal(local_texts['main.asm'], RENAME_MAIN.replace('print.loop', 'print.again'));

    const equate = await client.request(protocol.RenameRequest.type, 'lib.inc', { ...at(0, 14), newName: 'LIVES' });
    const changed = Object.fromEntries(Object.entries(equate.changes).map(([uri, edits]) =>
        [uri, edits.map((e) => [e.range.start.line, e.range.start.character, e.range.end.character, e.newText])]));
    assert.deepEqual(changed, {
        [client.uri('main.asm')]: [[4, 0, 5, 'LIVES'], [5, 13, 18, 'LIVES']],
        [client.uri('lib.inc')]: [[0, 13, 18, 'LIVES']],
    });

    const refusals = [
        ['CAFE', /hexadecimal digits/], ['0BEEFH', /begins like a number/], ['$12', /begins like a number/],
        ['FADEH', /hexadecimal digits/], ['START', /START` is taken: it is defined at main\.asm:2/],
        ['HL', /register/], ['NZ', /condition/], ['MY LABEL', /ends a name/], ['.NEAR', /local label/],
    ];
    for (const [name, reason] of refusals) {
        await assert.rejects(client.request(protocol.RenameRequest.type, 'main.asm', { ...at(1, 15), newName: name }),
            (error) => reason.test(error.message), name);
    }
    // A name that is no label has nothing to rename.
    assert.equal(await client.request(protocol.PrepareRenameRequest.type, 'main.asm', at(0, 13)), null);
    assert.equal(await client.stop(), 0);
});

// ---- Semantic tokens

// The tokens as [line, text, type, modifiers], decoded with the legend.
function decodeTokens(data, legend, text) {
    const source = text.split('\n');
    const tokens = [];
    let line = 0, start = 0;
    for (let i = 0; i < data.length; i += 5) {
        line += data[i];
        start = data[i] === 0 ? start + data[i + 1] : data[i + 1];
        const modifiers = legend.tokenModifiers.filter((_, bit) => data[i + 4] & (1 << bit));
        tokens.push([line, source[line].slice(start, start + data[i + 2]), legend.tokenTypes[data[i + 3]], modifiers]);
    }
    return tokens;
}

test('semantic tokens tell a name read as a number from a label, in full and as changes', async () => {
    const text = lines(
        '        ORG 8000',
        'START:  LD HL,TABLE     ; the table',
        '        LD BC,CAFE',
        '        CALL CLAER',
        'TABLE:  DEFB 1,"A"',
        'SIZE    EQU 10',
        '.LOCAL: JP NZ,TABLE.LOCAL');
    const { client, result } = await started({ 'main.asm': text });
    const legend = result.capabilities.semanticTokensProvider.legend;
    assert.ok(result.capabilities.semanticTokensProvider.full.delta);
    const full = await client.request(protocol.SemanticTokensRequest.type, 'main.asm', {});
    const tokens = decodeTokens(full.data, legend, text);
    const find = (line, written) => tokens.find((t) => t[0] === line && t[1] === written)?.slice(2);
    const expected = [
        [0, 'ORG', 'macro', []], [0, '8000', 'number', []],
        [1, 'START', 'label', ['declaration']], [1, 'LD', 'keyword', []], [1, 'HL', 'register', []],
        [1, 'TABLE', 'label', []], [1, '; the table', 'comment', []],
        [2, 'BC', 'register', []], [2, 'CAFE', 'nameAsNumber', []],
        [3, 'CALL', 'keyword', []], [3, 'CLAER', 'nameAsNumber', []],
        [4, 'TABLE', 'label', ['declaration']], [4, 'DEFB', 'macro', []], [4, '1', 'number', []], [4, '"A"', 'string', []],
        [5, 'SIZE', 'variable', ['declaration', 'readonly']], [5, 'EQU', 'macro', []], [5, '10', 'number', []],
        [6, '.LOCAL', 'label', ['declaration', 'local']], [6, 'NZ', 'condition', []], [6, 'TABLE.LOCAL', 'label', ['local']],
    ];
    for (const [line, written, type, modifiers] of expected)
        assert.deepEqual(find(line, written), [type, modifiers], `${written} on line ${line}`);

    // CLAER becomes TABLE: the change of the tokens applied to the last ones gives the new ones.
    const changedText = text.replace('CALL CLAER', 'CALL TABLE');
    await client.change('main.asm', changedText, 2);
    const delta = await client.request(protocol.SemanticTokensDeltaRequest.type, 'main.asm',
        { previousResultId: full.resultId });
    assert.ok(delta.edits, 'an answer in edits');
    const data = [...full.data];
    for (const edit of [...delta.edits].sort((a, b) => b.start - a.start))
        data.splice(edit.start, edit.deleteCount, ...(edit.data ?? []));
    const fresh = await client.request(protocol.SemanticTokensRequest.type, 'main.asm', {});
    assert.deepEqual(data, fresh.data);
    assert.deepEqual(decodeTokens(data, legend, changedText).find((t) => t[0] === 3 && t[1] === 'TABLE').slice(2),
        ['label', []]);
    assert.equal(await client.stop(), 0);
});

// ---- Completion

test('completion after CALL offers labels first, and only the dialect words where they belong', async () => {
    const text = lines(
        '        ORG 8000',
        'PRINT:  RET',
        'PAUSE:  RET',
        'MAIN:   CALL P',
        '        NOP',
        '        LD ');
    const { client } = await started({ 'main.asm': text });
    const sorted = (list) => [...list.items].sort((a, b) => (a.sortText ?? a.label).localeCompare(b.sortText ?? b.label));

    const afterCall = sorted(await client.request(protocol.CompletionRequest.type, 'main.asm', at(3, 14)));
    assert.deepEqual(afterCall.slice(0, 2).map((item) => item.label), ['PAUSE', 'PRINT']);
    for (const word of ['POP', 'PUSH', 'PAD'])
        assert.ok(!afterCall.some((item) => item.label === word), `${word} is no operand of CALL`);
    assert.ok(afterCall.some((item) => item.label === 'PE'), 'the conditions, after the labels');

    const words = await client.request(protocol.CompletionRequest.type, 'main.asm', at(4, 8));
    const byLabel = Object.fromEntries(words.items.map((item) => [item.label, item]));
    for (const internal of ['?', 'CB', 'PREFIX'])
        assert.ok(!byLabel[internal], `${internal} is an internal row, not a mnemonic`);
    assert.equal(byLabel.NOP.detail, '1 form');
    assert.match(byLabel.LD.detail, /^\d+ forms$/);
    assert.ok(byLabel.DEFB && byLabel.INCLUDE, 'the directives');
    assert.ok(!byLabel.PRINT, 'no label where a statement begins');

    const operands = sorted(await client.request(protocol.CompletionRequest.type, 'main.asm', at(5, 11)));
    assert.equal(operands[0].kind, protocol.CompletionItemKind.Snippet, 'the operand forms of LD first');
    const forms = operands.filter((item) => item.kind === protocol.CompletionItemKind.Snippet).map((item) => item.label);
    for (const form of ['A,n', 'A,(IX+n)', '(HL),A', 'SP,HL'])
        assert.ok(forms.includes(form), form);
    assert.equal(await client.stop(), 0);
});

// ---- T-states

test('T-states on hover, summed over a selection, and in the inlay hints', async () => {
    // [line, written, T-states from the published Z80 timing tables]
    const table = [
        [1, 'LOOP:   JR NZ,LOOP', '12/7'],
        [2, '        DJNZ LOOP', '13/8'],
        [3, '        LDIR', '21/16'],
        [4, '        CALL LOOP', '17'],
        [5, '        RET NZ', '11/5'],
        [6, '        LD A,(IX+5)', '19'],
        [7, '        EX (SP),IX', '23'],
        [8, '        JP Z,LOOP', '10'],
        [9, '        CALL C,LOOP', '17/10'],
        [10, '        NOP', '4'],
    ];
    const text = lines('        ORG 8000', ...table.map((row) => row[1]));
    const { client } = await started({ 'main.asm': text });
    for (const [line, written, states] of table) {
        const hover = await client.request(protocol.HoverRequest.type, 'main.asm', at(line, 9));  // the mnemonic
        assert.match(hover.contents.value, new RegExp(`\\*\\*${states}\\*\\* T-states`), written);
    }
    // The least: 7+8+16+17+5+19+23+10+10+4; the most: 12+13+21+17+11+19+23+10+17+4.
    const selection = { start: { line: 1, character: 0 }, end: { line: 11, character: 0 } };
    const sum = await client.request(protocol.HoverRequest.type, 'main.asm', { ...at(1, 0), range: selection });
    assert.match(sum.contents.value, /\*\*119\/147\*\* T-states for 10 instructions/);
    // A word selected within a line keeps the hover of the position.
    const word = await client.request(protocol.HoverRequest.type, 'main.asm',
        { ...at(1, 15), range: { start: { line: 1, character: 14 }, end: { line: 1, character: 18 } } });
    assert.match(word.contents.value, /\*\*LOOP\*\* = 8000H/);

    const hints = await client.request(protocol.InlayHintRequest.type, 'main.asm',
        { range: { start: { line: 0, character: 0 }, end: { line: 3, character: 0 } } });
    // JR NZ to itself: 20 FE; DJNZ at 8002 back to 8000: 10 FC.
    assert.deepEqual(hints.map((hint) => hint.label), ['8000: 20 FE (12/7T)', '8002: 10 FC (13/8T)', '8004: ED B0 (21/16T)']);
    assert.equal(await client.stop(), 0);
});

// ---- Workspace symbols and folding

test('workspace symbols and folding ranges', async () => {
    const text = lines(
        '; a comment',           // 0
        '; and its second line', // 1
        '        ORG 8000',      // 2
        '        COND 1',        // 3
        '        NOP',           // 4
        '        ELSE',          // 5
        '        HALT',          // 6
        '        ENDC',          // 7
        'POINT:  STRUCT POINT',  // 8
        '.X:     DEFB 0',        // 9
        '.Y:     DEFB 0',        // 10
        '        ENDS');         // 11
    const { client } = await started({ 'main.asm': text });
    const folds = await client.request(protocol.FoldingRangeRequest.type, 'main.asm', {});
    assert.deepEqual(folds.map((f) => [f.startLine, f.endLine, f.kind]),
        [[0, 1, 'comment'], [3, 4, 'region'], [5, 6, 'region'], [8, 10, 'region']]);

    const symbols = await client.connection.sendRequest(protocol.WorkspaceSymbolRequest.type, { query: 'px' });
    assert.deepEqual(symbols.map((s) => [s.name, s.kind, s.location.range.start.line]), [['POINT.X', protocol.SymbolKind.Function, 9]]);
    const points = await client.connection.sendRequest(protocol.WorkspaceSymbolRequest.type, { query: 'point' });
    assert.deepEqual(points.map((s) => [s.name, s.kind]).sort(), [
        ['POINT', protocol.SymbolKind.Function], ['POINT', protocol.SymbolKind.Struct],
        ['POINT.X', protocol.SymbolKind.Function], ['POINT.Y', protocol.SymbolKind.Function]]);

    // The structure is renamed, not the label of the same name on its line.
    const renamed = await client.request(protocol.RenameRequest.type, 'main.asm', { ...at(8, 17), newName: 'SHAPE' });
    assert.deepEqual(renamed.changes[client.uri('main.asm')],
        [{ range: { start: { line: 8, character: 15 }, end: { line: 8, character: 20 } }, newText: 'SHAPE' }]);
    assert.equal(await client.stop(), 0);
});

// ---- Main sources

test('a file opened alone joins the main source that comes to include it', async () => {
    const files = { 'lib.inc': lines('PRINT:  CALL START'), 'main.asm': lines('START:  NOP') };
    const folder = makeProject(files);
    const client = new Client(folder);
    await client.initialize();
    await client.open('lib.inc');
    // Alone, START is no label: it is read as a number.
    await client.diagnosticsWhen('lib.inc', (list) => list.some((d) => /START/.test(d.message)));
    await client.open('main.asm');
    await client.change('main.asm', lines('START:  NOP', '        INCLUDE "lib.inc"'), 2);
    await client.diagnosticsWhen('lib.inc', (list) => list.length === 0);
    const hover = await client.request(protocol.HoverRequest.type, 'lib.inc', at(0, 15));
    assert.match(hover.contents.value, /\*\*START\*\* = 0000H/);
    assert.equal(await client.stop(), 0);
});

// ---- Settings

test('quillo.programFolder is where INCBIN names are found from; quillo.warnings takes -W options', async () => {
    const text = lines('        ORG 8000', '        INCBIN "ship.bin"');
    const files = { 'game.asm': text, 'data/ship.bin': Buffer.from([1, 2, 3]) };
    const { client } = await started(files, { quillo: { programFolder: 'data', warnings: ['-Wbogus'] } });
    await client.diagnosticsWhen('game.asm', (list) => list.length === 0);
    const hints = await client.request(protocol.InlayHintRequest.type, 'game.asm',
        { range: { start: { line: 0, character: 0 }, end: { line: 2, character: 0 } } });
    assert.deepEqual(hints.map((hint) => hint.label), ['8000: 01 02 03']);
    assert.ok(client.messages.some((m) => m.type === protocol.MessageType.Warning && /-Wbogus/.test(m.message)));

    // Without it, relative names are found from quillo's own folder, where there is no ship.bin.
    await client.configure({ quillo: { programFolder: '' } });
    await client.diagnosticsWhen('game.asm', (list) => list.some((d) => /file not found: ship\.bin/.test(d.message)));
    assert.equal(await client.stop(), 0);
});

// ---- Quick fixes

// Every fixture of the guard and every example, each fix offered applied in turn: the
// diagnostic it fixes goes, and no other comes.
test('every quick fix offered removes its diagnostic and brings none', async (t) => {
    const source = process.env.QUILLO_SOURCE_DIR;
    assert.ok(source, 'QUILLO_SOURCE_DIR names the source tree (ctest sets it)');
    // Every source of the guard's fixtures, in folders of their own or not, and the examples.
    const sources = (folder) => fs.readdirSync(folder, { recursive: true }).filter((name) => name.endsWith('.asm'))
        .map((name) => [path.dirname(path.join(folder, name)), path.basename(name)]);
    const programs = [...sources(path.join(source, 'tests/data/guard')), ...sources(path.join(source, 'examples'))];
    const key = (d) => `${d.range.start.line}:${d.code ?? ''}:${d.message.split('\n')[0]}`;
    let applied = 0;
    for (const [folder, name] of programs) {
        const project = makeProject({});
        fs.cpSync(folder, project, { recursive: true });
        const client = new Client(project);
        await client.initialize();
        const original = fs.readFileSync(path.join(project, name), 'utf8');
        await client.open(name, original);
        let version = 1;
        const before = await client.diagnosticsWhen(name, () => true);
        // The diagnostics published after a change of the text.
        const changed = async (text) => {
            client.diagnostics.delete(client.uri(name));
            await client.change(name, text, ++version);
            return client.diagnosticsWhen(name, () => true);
        };
        for (const diagnostic of before) {
            const actions = await client.request(protocol.CodeActionRequest.type, name,
                { range: diagnostic.range, context: { diagnostics: [diagnostic] } });
            const fixes = actions.filter((action) => action.diagnostics.some((d) => key(d) === key(diagnostic)));
            if (diagnostic.code)
                assert.ok(fixes.some((fix) => fix.title.includes(`quillo-ignore`)), `${name}: ${key(diagnostic)} can be ignored`);
            for (const fix of fixes) {
                const edits = fix.edit.changes[client.uri(name)];
                assert.ok(edits && Object.keys(fix.edit.changes).length === 1, `${name}: ${fix.title} edits ${name}`);
                const after = await changed(applyEdits(original, edits));
                const others = new Set(before.filter((d) => d !== diagnostic).map(key));
                assert.ok(!after.some((d) => key(d) === key(diagnostic)), `${name}: "${fix.title}" removes ${key(diagnostic)}`);
                for (const d of after)
                    assert.ok(others.has(key(d)), `${name}: "${fix.title}" brings ${key(d)}`);
                assert.equal((await changed(original)).length, before.length);
                ++applied;
            }
        }
        assert.equal(await client.stop(), 0);
    }
    t.diagnostic(`${applied} quick fixes applied`);
});
