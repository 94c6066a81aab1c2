<pml>
<head>
    <title>Menu backdrop</title>
    <style>
        /* Above the star field, below every menu: a demonstration game plays behind them. */
        body { position: absolute; left: 0; top: 0; width: 100%; height: 100%; z-index: -5; }
        game { height: 100%; }
    </style>
</head>
<body id="bg_game">
    <game demo="demo"/>
</body>
</pml>
