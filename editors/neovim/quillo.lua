-- quillo-lsp for Neovim 0.7 and later: put this in init.lua, or :luafile it.
-- The server is quillo-lsp on PATH, or the program that QUILLO_LSP names.
local quillo
vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  pattern = { '*.asm', '*.z80', '*.inc' },
  callback = function(args)
    quillo = quillo or vim.lsp.start_client({
      name = 'quillo',
      cmd = { os.getenv('QUILLO_LSP') or 'quillo-lsp' },
      root_dir = vim.fn.getcwd(),
      -- init_options = { quillo = { mainSource = 'game.asm' } },
    })
    vim.lsp.buf_attach_client(args.buf, quillo)
    local map = function(keys, action) vim.keymap.set('n', keys, action, { buffer = args.buf }) end
    map('K', vim.lsp.buf.hover)
    map('gd', vim.lsp.buf.definition)
    map('gr', vim.lsp.buf.references)
  end,
})
