-- A small photo and optics shop for the demo: its company row, its staff and a few accounts.
-- Permission strings and passwords are stored scrambled with the demo's keys
-- (CHAVE_GLOBAL 27/45, CHAVE_FLAG K), under which a granted flag reads "3" and a refused one ".".
SET NAMES utf8mb4;

INSERT INTO configuracao (Nome, Endereco, Bairro, Cidade, Estado, Cep, Tel1, Email, Cnpj, NomeResponsavel)
VALUES ('Foto Ótica Estrela do Norte Ltda', 'Rua São João, 418', 'Centro', 'Maceió', 'AL', '57020050',
        '(82) 3221-4470', 'contato@estreladonorte.com.br', '12345678000190', 'Conceição Araújo');

INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo, apelido) VALUES
  (1,  'CONCEIÇÃO ARAÚJO',                 'S', 'Ceiça'),
  (2,  'ÁUREA MARIA DOS SANTOS',           'S', 'Áurea'),
  (3,  'BRUNO HENRIQUE CAVALCANTI',        'S', 'Bruno'),
  (4,  'JOANA D''ÁVILA PEREIRA',           'A', 'Joana'),
  (5,  'JOSÉ WELLINGTON LIMA',             'S', 'Wellington'),
  (6,  'ÉRICA VASCONCELOS',                'S', 'Érica'),
  (7,  'MARIA DAS GRAÇAS FERREIRA LOPES',  'S', 'Gracinha'),
  (8,  'ZULMIRA COSTA',                    'S', 'Zu'),
  (9,  'ANTÔNIO CARLOS MENEZES',           'N', 'Toninho'),
  (10, 'FRANCISCO DAS CHAGAS BEZERRA',     'S', 'Chico'),
  (11, 'ÍRIS MONTEIRO',                    'A', 'Íris'),
  (12, 'LUCIANA BARBOSA',                  'S', 'Lu'),
  (13, 'RAIMUNDO NONATO SILVA',            'I', 'Nonato'),
  (14, 'SEBASTIÃO GOMES',                  'S', 'Tião'),
  (15, 'OTÁVIO GUIMARÃES',                 'S', 'Otávio'),
  (16, 'PATRÍCIA LINS',                    'S', 'Pati'),
  (17, 'ÚRSULA TENÓRIO',                   'S', 'Úrsula'),
  (18, 'CÍCERO ROMÃO BATISTA',             'N', 'Cícero'),
  (19, 'VALÉRIA NUNES',                    'S', 'Val'),
  (20, 'GERALDO MAGELA ROCHA',             'S', 'Geraldo'),
  (21, 'HELENA MARQUES',                   'A', 'Lena'),
  (22, 'DOUGLAS SANT''ANNA',               'S', 'Doug'),
  (23, 'MÁRCIA VERÔNICA ALBUQUERQUE',      'S', 'Marcinha');

-- Columns in catalogue order: CLI FOR_ FUN DEP FIL REC SUB GRU GRI ORC ENT PRO TRF CMO BAI CMOC
-- TCO CAI CPG CHQ TSF TFS RFS UTI.
INSERT INTO setup_i (USUARIO, SENHA, CODFUN, CLI, FOR_, FUN, DEP, FIL, REC, SUB, GRU, GRI, ORC, ENT,
                     PRO, TRF, CMO, BAI, CMOC, TCO, CAI, CPG, CHQ, TSF, TFS, RFS, UTI, setor, apelido,
                     contrasenha) VALUES
  ('CONCEIÇÃO ARAÚJ', '3%.(!', '1', '33333', '3333', '33333', '3333', '333', '33333', '3333', '333',
   '333', '33333', '3333', '33333', '3333', '33333', '33333', '333', '333', '33333', '3333', '33333',
   '3333', '3333', '33333', '333333', 'GERENCIAL', 'Ceiça', 'SENHA'),
  ('MARIA DAS GRAÇA', '#!)8!PQ', '7', '33.3.', '3...', '.....', '....', '...', '3...3', '....', '...',
   '...', '33.3.', '....', '3...3', '....', '.....', '.....', '3..', '3..', '33333', '3...', '333.3',
   '....', '....', '.....', '.3....', 'OPERACIONAL', 'Gracinha', 'CAIXA01'),
  ('BRUNO HENRIQUE ', '6%.$!3RR', '3', '333..', '....', '.....', '....', '...', '.....', '....', '3..',
   '3..', '333.3', '....', '3...3', '....', '.....', '.....', '...', '...', '.....', '3...', '.....',
   '3333', '3...', '33333', '.3...3', 'VENDAS', 'Bruno', 'VENDAS22'),
  -- Written by another program of the suite: some strings are shorter than Orvanel writes them.
  ('ZULMIRA COSTA', 'QRST', '8', '33', '3', '', '3333', '3', '33333', '3333', '333', '333', '3',
   '3333', '3', '3333', '33333', '33333', '333', '333', '3', '3333', '3', '3333', '3333', '33333',
   '3', 'VENDAS', 'Zu', '1234');
